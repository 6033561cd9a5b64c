// The engines besides Chromium that the page's tests run in, each with the private servers
// it needs: a test file calls `inEveryEngine(body)` and `body(served)` declares its tests
// once; they run in Firefox and in WebKit in turn, with `served.engine` (the launched
// browser), `served.sound` (its PulseAudio server) and `served.origin` (the page's server).

import {after, afterEach, before, describe} from 'node:test';

import {servePage} from '../support.mjs';

import {launchFirefox} from './firefox.mjs';
import {startSoundServer} from './sound.mjs';
import {launchWebKit} from './webkit.mjs';

export const engines = [
  {name: 'Firefox', launch: launchFirefox},
  {name: 'WebKit', launch: launchWebKit},
];

export function inEveryEngine(body) {
  for (const {name, launch} of engines) {
    describe(`in ${name}`, () => {
      const served = {name, origin: null, engine: null, sound: null};
      let server = null;
      before(async () => {
        server = await servePage();
        served.origin = server.origin;
        served.sound = await startSoundServer();
        served.engine = await launch({sound: served.sound});
      });
      afterEach(() => served.engine?.closePages());
      after(async () => {
        await served.engine?.close();
        await served.sound?.stop();
        server?.stop();
      });
      body(served);
    });
  }
}
