// WebKitGTK (Safari's engine): Debian's WebKitWebDriver driving its MiniBrowser, through
// selenium-webdriver, on a private X display. Its sound goes through GStreamer to the
// private PulseAudio server it is given.

import {createServer} from 'node:net';
import path from 'node:path';

import {Builder, By, Origin} from 'selenium-webdriver';

import {startDisplay} from './display.mjs';
import {webDriverKey} from './keys.mjs';
import {privateFolder, startProgram} from './processes.mjs';
import {eventually} from './wait.mjs';

export const driverPath = process.env.KAVRA_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const miniBrowserPath = process.env.KAVRA_MINIBROWSER ||
                        '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// A port of 127.0.0.1 that was free a moment ago.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function launchWebKit({sound}) {
  const {folder, remove} = privateFolder('webkit');
  const display = await startDisplay();
  const port = await freePort();
  const env = {...process.env, ...sound.environment, DISPLAY: display.display, HOME: folder,
               XDG_RUNTIME_DIR: folder, XDG_CACHE_HOME: path.join(folder, 'cache'),
               XDG_DATA_HOME: path.join(folder, 'data')};
  const driver = startProgram(driverPath, [`--port=${port}`, '--host=127.0.0.1'],
                              {env, stdio: ['ignore', 'ignore', 'pipe']});
  const stop = async () => {
    await driver.stop();
    await display.stop();
    remove();
  };
  try {
    await eventually(async () => {
      if (driver.child.exitCode !== null) throw new Error(`WebKitWebDriver ended\n${driver.stderr()}`);
      try {
        return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
      } catch {
        return false;
      }
    }, 'WebKitWebDriver answering');
  } catch (error) {
    await stop();
    throw error;
  }
  const sessions = new Set();
  return {
    name: 'WebKit',
    // The engine's name and version, from its first session on.
    version: 'WebKitGTK',
    async open(url, {width, height}) {
      const session = await new Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({
            'browserName': 'MiniBrowser',
            'webkitgtk:browserOptions': {binary: miniBrowserPath, args: ['--automation']},
          })
          .build();
      sessions.add(session);
      this.version = `WebKitGTK ${(await session.getCapabilities()).get('browserVersion')}`;
      // The window's inside to the size asked for, whatever its frame takes.
      await session.manage().window().setRect({width, height});
      const inner = await session.executeScript('return [innerWidth, innerHeight]');
      await session.manage().window().setRect({width: 2 * width - inner[0],
                                               height: 2 * height - inner[1]});
      const errors = [];
      await session.get(url);
      const actions = () => session.actions({async: true});
      let pointer = [0, 0];
      return {
        errors,
        evaluate: (fn, arg) => session.executeScript(
            `return (${fn}).apply(null, arguments)`, arg),
        keyDown: (code) => actions().keyDown(webDriverKey(code)).perform(),
        keyUp: (code) => actions().keyUp(webDriverKey(code)).perform(),
        mouseMove: (x, y) => {
          pointer = [Math.round(x), Math.round(y)];
          return actions().move({x: pointer[0], y: pointer[1], origin: Origin.VIEWPORT}).perform();
        },
        mouseDown: () => actions().press().perform(),
        mouseUp: () => actions().release().perform(),
        click: async (selector) => session.findElement(By.css(selector)).click(),
        close: async () => {
          sessions.delete(session);
          await session.quit();
        },
      };
    },
    // Ends the sessions a test left open (it failed before closing its page): the driver
    // takes one session at a time.
    async closePages() {
      for (const session of sessions) await session.quit().catch(() => {});
      sessions.clear();
    },
    async close() {
      await this.closePages();
      await stop();
    },
  };
}
