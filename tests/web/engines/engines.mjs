// The engines besides Chromium that the page's tests run in, each with the private servers
// it needs: a test file calls `inEveryEngine(body)` and `body(served)` declares its tests
// once; they run in Firefox and in WebKit in turn, with `served.engine` (the launched
// browser), `served.sound` (its PulseAudio server) and `served.origin` (the page's server).

import path from 'node:path';
import {after, afterEach, before, describe} from 'node:test';

import {pageFolder, root} from '../support.mjs';

import {firefoxPath, launchFirefox} from './firefox.mjs';
import {lineFrom, startProgram} from './processes.mjs';
import {startSoundServer} from './sound.mjs';
import {driverPath, launchWebKit} from './webkit.mjs';

// `program`: what the engine's launch starts, for a benchmark that goes without it.
export const engines = [
  {name: 'Firefox', launch: launchFirefox, program: firefoxPath},
  {name: 'WebKit', launch: launchWebKit, program: driverPath},
];

// The page's server (script/serve_web.py) on a free port of 127.0.0.1, ended with the
// test's process however that ends; resolves to {origin, stop}.
async function servePage() {
  const server = startProgram('python3', [path.join(root, 'script/serve_web.py'), pageFolder, '0'],
                              {stdio: ['ignore', 'pipe', 'pipe']});
  try {
    const address = await lineFrom(server.child, server.child.stdout,
                                   (line) => line.startsWith('http'), 'the page\'s server');
    return {origin: new URL(address).origin, stop: () => server.stop()};
  } catch (error) {
    await server.stop();
    throw new Error(`${error.message}\n${server.stderr()}`);
  }
}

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
        await server?.stop();
      });
      body(served);
    });
  }
}
