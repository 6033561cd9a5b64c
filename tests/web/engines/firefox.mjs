// Debian's Firefox ESR, headless, driven by puppeteer-core over WebDriver BiDi (no browser
// is downloaded). Its sound goes to the private PulseAudio server it is given.

import path from 'node:path';

import puppeteer from 'puppeteer-core';

import {webDriverKey} from './keys.mjs';
import {privateFolder, watchGroup} from './processes.mjs';

export const firefoxPath = process.env.KAVRA_FIREFOX || '/usr/bin/firefox-esr';

export async function launchFirefox({sound}) {
  const {folder, remove} = privateFolder('firefox');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: path.join(folder, 'profile'),
    env: {...process.env, ...sound.environment, HOME: folder},
    extraPrefsFirefox: {
      // Sound without a gesture, as the Chromium tests have it.
      'media.autoplay.default': 0,
      'media.autoplay.block-webaudio': false,
      // A take's files go to a private folder, asking nothing.
      'browser.download.folderList': 2,
      'browser.download.dir': path.join(folder, 'downloads'),
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      // Only loopback is reached.
      'network.proxy.type': 0,
    },
  });
  const forget = watchGroup(browser.process().pid);
  const contexts = new Set();
  return {
    name: 'Firefox',
    version: (await browser.version()).replace(/^firefox\//i, 'Firefox '),
    async open(url, {width, height}) {
      const context = await browser.createBrowserContext();
      contexts.add(context);
      const page = await context.newPage();
      await page.setViewport({width, height});
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(url);
      return {
        errors,
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        keyDown: (code) => page.keyboard.down(webDriverKey(code)),
        keyUp: (code) => page.keyboard.up(webDriverKey(code)),
        mouseMove: (x, y) => page.mouse.move(x, y),
        mouseDown: () => page.mouse.down(),
        mouseUp: () => page.mouse.up(),
        click: (selector) => page.click(selector),
        close: () => {
          contexts.delete(context);
          return context.close();
        },
      };
    },
    // Closes the pages a test left open (it failed before closing them).
    async closePages() {
      for (const context of contexts) await context.close().catch(() => {});
      contexts.clear();
    },
    async close() {
      const pid = browser.process().pid;
      await browser.close().catch(() => {});
      try {
        process.kill(-pid, 'SIGKILL');
      } catch {
        // gone with the close
      }
      forget();
      remove();
    },
  };
}
