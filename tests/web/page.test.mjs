// The page around the organ, as a new visitor meets it in Debian's Chromium: which keys it
// keeps from the browser, full screen to the end of play and back, what it says when the
// browser or the site cannot give it what it needs, the MIDI button's words, and its key
// help and volume controls.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  openOrgan, pageFolder, playKeys, scriptActions, servedToBrowser, waitForScreen,
} from './support.mjs';

const served = servedToBrowser();

async function organ(options = {}) {
  const opened = await openOrgan(served.browser, served.origin, '', options);
  await waitForScreen(opened.page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  return opened;
}

const onPlayScreen = (dump) => dump.glyphs.join('').includes('F3: Exit');
const onWelcome = (dump) => dump.glyphs.join('').includes('Welcome to KAVRA');

// Notes, after the page's own handler, whether each key's default was kept from the browser.
const watchKeptBack = (page) => page.evaluate(() => {
  window.keptBack = [];
  window.addEventListener('keydown', (e) => window.keptBack.push([e.code, e.defaultPrevented]));
});

test('keys the organ does not use are the browser\'s, and still reach the organ', async () => {
  const {context, page} = await organ();
  await watchKeptBack(page);
  // On the welcome screen Tab starts play, as every key does, and moves the focus on.
  await page.keyboard.press('Tab');
  await waitForScreen(page, onPlayScreen);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'record');
  await page.evaluate(() => document.getElementById('screen').focus());
  const browsers = ['Tab', 'Escape', 'Backspace', 'F4', 'F6', 'F7', 'F8', 'F9', 'F10', 'F12'];
  for (const key of browsers) {
    await page.keyboard.press(key);
    await page.evaluate(() => document.getElementById('screen').focus());
  }
  // The organ's own keys stay the organ's, wherever the focus is.
  await page.evaluate(() => document.getElementById('record').focus());
  await playKeys(page, [['KeyZ'], ['F1'], ['Space']]);
  const keptBack = await page.evaluate(() => window.keptBack);
  assert.deepEqual(keptBack, [['Tab', false], ...browsers.map((key) => [key, false]),
                              ['KeyZ', true], ['F1', true], ['Space', true]]);
  assert.equal(await page.evaluate(() => document.getElementById('record').ariaPressed),
               'false', 'Space clicked the focused button');
  await page.waitForFunction(() => /release space\n$/.test(window.kavraTest.script()));
  const pressed = scriptActions(await page.evaluate(() => window.kavraTest.script()))
      .filter((a) => a.line.startsWith('press ')).map((a) => a.line.slice(6));
  assert.deepEqual(pressed, ['tab', 'tab', 'esc', 'backspace', 'f4', 'f6', 'f7', 'f8', 'f9',
                             'f10', 'z', 'f1', 'space']);
  await context.close();
});

test('in full screen the end of play offers to play again, by Enter or a click', async () => {
  const {context, page} = await organ();
  await page.click('#full');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.keyboard.press('Space');
  await waitForScreen(page, onPlayScreen);
  for (const how of ['Enter', 'click']) {
    await page.keyboard.press('F3');
    await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
    assert.ok(await page.evaluate(() => document.fullscreenElement !== null), 'left full screen');
    // The button is in the full-screen element and is what a click there hits.
    assert.ok(await page.evaluate(() => {
      const again = document.getElementById('again');
      const box = again.getBoundingClientRect();
      return document.fullscreenElement.contains(again) && box.width > 0 &&
             document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === again;
    }), 'Play again is hidden behind the full-screen picture');
    assert.ok(await page.evaluate(() => document.fullscreenElement.contains(
        document.getElementById('note'))), 'the note line is outside full screen');
    const first = await page.evaluate(() => window.kavraTest.screenCount());
    if (how === 'Enter') {
      await page.keyboard.press('Enter');
    } else {
      await page.click('#again', {timeout: 2000});
    }
    await waitForScreen(page, onWelcome, {first});
    await page.keyboard.press('Space');
    await waitForScreen(page, onPlayScreen, {first});
  }
  await context.close();
});

// The page in a new context, `refused` files answered with 404 and every other origin
// refused, without waiting for the organ.
async function openPage(url, {initScript, refused = []} = {}) {
  const context = await served.browser.newContext({viewport: {width: 1280, height: 832}});
  if (initScript) await context.addInitScript(initScript);
  await context.route('**/*', (route) => {
    const address = new URL(route.request().url());
    if (address.origin !== served.origin) return route.abort();
    if (refused.includes(address.pathname.slice(1))) return route.fulfill({status: 404});
    return route.continue();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return {context, page, errors};
}

const noteText = (page) => page.evaluate(() => document.getElementById('note').textContent);

// What the note line says when the browser or the site cannot give the organ what it needs;
// where it can still play silently, it plays.
const cannotPlay = [
  {what: 'no WebAssembly', initScript: 'delete window.WebAssembly', plays: false,
   says: /WebAssembly/},
  {what: 'no AudioWorkletNode', initScript: 'delete window.AudioWorkletNode', plays: true,
   says: /plays silently.*audio worklet/i},
  {what: 'voice.wasm missing', refused: ['voice.wasm'], plays: true,
   says: /plays silently.*voice\.wasm.*404/},
  // A worklet's module is fetched where the test's routes do not see it: the load fails as
  // Chromium's does when the file is missing.
  {what: 'worklet.js missing', plays: true, says: /plays silently.*worklet\.js/,
   initScript: `AudioWorklet.prototype.addModule = () => Promise.reject(
       new DOMException("Unable to load a worklet's module.", 'AbortError'));`},
  {what: 'kavra.wasm missing', refused: ['kavra.wasm'], plays: false, says: /kavra\.wasm/},
  {what: 'kavra.js missing', refused: ['kavra.js'], plays: false, says: /kavra\.js/},
  // The entry point or a module it imports, missing: nothing of the page runs.
  ...['page.js', 'takes.js', 'pointer.js'].map((file) => ({
    what: `${file} missing`, refused: [file], plays: false,
    says: /did not load \(page\.js or a module it imports did not load\)/})),
  {what: 'no audio context', plays: true, says: /plays silently.*could not start.*stand-in/,
   initScript: `window.AudioContext = function AudioContext() {
       throw new DOMException('stand-in refusal', 'NotSupportedError'); };`},
  {what: 'service worker refused', plays: true, says: /not play offline.*stand-in/,
   initScript: `ServiceWorkerContainer.prototype.register = () => Promise.reject(
       new DOMException('stand-in refusal', 'SecurityError'));`},
  // The audio context opens but its worklet node cannot be made: the organ plays, silent.
  {what: 'worklet node refused', plays: true, says: /plays silently.*could not start.*stand-in/,
   initScript: `window.AudioWorkletNode = function AudioWorkletNode() {
       throw new DOMException('stand-in refusal', 'NotSupportedError'); };`},
];

for (const {what, initScript, refused, plays, says} of cannotPlay) {
  test(`${what}: the note line says what is wrong and what to do`, async () => {
    const {context, page, errors} = await openPage(`${served.origin}/?test`,
                                                   {initScript, refused});
    if (plays) {
      await waitForScreen(page, onWelcome);
      await page.evaluate(() => window.kavraTest.audioReady());
      await page.keyboard.press('Space');
      await waitForScreen(page, onPlayScreen);
    } else {
      await page.waitForFunction(() => !/^Loading/.test(
          document.getElementById('note').textContent), null, {timeout: 10000});
    }
    assert.match(await noteText(page), says);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('opened from a file, the page says to open it through a web server', async () => {
  const context = await served.browser.newContext();
  const page = await context.newPage();
  await page.goto(`file://${pageFolder}/index.html`);
  await page.waitForFunction(() => !/^Loading/.test(
      document.getElementById('note').textContent), null, {timeout: 10000});
  assert.match(await noteText(page), /web server.*script\/web/);
  await context.close();
});

// The MIDI button's word for each answer the browser gives, none of them the player's fault.
const midiAnswers = [
  {what: 'access not allowed', answer: 'reject:NotAllowedError', says: /^MIDI not allowed$/},
  {what: 'access refused by the browser\'s policy', answer: 'reject:SecurityError',
   says: /^MIDI not allowed$/},
  {what: 'no MIDI here', answer: 'reject:NotSupportedError', says: /^No MIDI devices$/},
  {what: 'no devices', answer: 'empty', says: /^No MIDI devices$/},
];

for (const {what, answer, says} of midiAnswers) {
  test(`MIDI, ${what}: the button says so`, async () => {
    const initScript = `navigator.requestMIDIAccess = async () => {
      const answer = ${JSON.stringify(answer)};
      if (answer.startsWith('reject:')) throw new DOMException('stand-in', answer.slice(7));
      return {inputs: new Map(), outputs: new Map(), onstatechange: null};
    };`;
    const {context, page} = await organ({initScript});
    await page.click('#midi');
    await page.waitForFunction(() => document.getElementById('midi').textContent !== 'MIDI');
    assert.match(await page.textContent('#midi'), says);
    assert.equal(await page.isVisible('#midi'), true);
    assert.equal(await page.isVisible('#midi-out'), false);
    await context.close();
  });
}

// The picture on the 1280x804 canvas: twice its size, two rows of black above it.
const kCell = {width: 16, height: 32, top: 2};

// The columns (from 1) of the keyboard's cells a key marks, in the rows the keyboard is drawn.
async function markedColumns(page, code) {
  const before = await waitForScreen(page, onPlayScreen);
  const first = await page.evaluate(() => window.kavraTest.screenCount());
  await page.keyboard.down(code);
  const held = await waitForScreen(page, (dump) => dump.attributes.slice(14, 18).join('') !==
                                                   before.attributes.slice(14, 18).join(''),
                                   {first});
  await page.keyboard.up(code);
  await page.keyboard.press('Space');
  const columns = new Set();
  for (let row = 14; row < 18; ++row) {
    for (let column = 0; column < 80; ++column) {
      const cell = (dump) => dump.attributes[row].substr(column * 2, 2);
      if (cell(held) !== cell(before)) columns.add(column + 1);
    }
  }
  return [...columns];
}

test('the Keys control shows, under the drawn keyboard, the player\'s key for each note, ' +
     'and is remembered', async () => {
  // A German keyboard: Y and Z change places.
  const initScript = `navigator.keyboard.getLayoutMap = async () => new Map([
      ['KeyZ', 'y'], ['KeyY', 'z'], ['KeyQ', 'q'], ['Minus', 'ß']]);`;
  const {context, page} = await organ({initScript});
  assert.equal(await page.getAttribute('#keys', 'aria-pressed'), 'false');
  await page.click('#keys');
  assert.equal(await page.getAttribute('#keys', 'aria-pressed'), 'true');
  // Not over the welcome screen, which shows the keys itself.
  assert.equal(await page.isVisible('#key-help'), false);
  await page.keyboard.press('Space');
  await waitForScreen(page, onPlayScreen);
  await page.waitForFunction(() => !document.getElementById('key-help').hidden);
  const labels = await page.$$eval('#key-help span', (spans) => spans.map((span) => {
    const box = span.getBoundingClientRect();
    return {text: span.textContent, x: box.x + box.width / 2, y: box.y + box.height / 2};
  }));
  assert.equal(labels.length, 36);
  assert.deepEqual(labels.map((label) => label.text).join(' '),
                   'Y X C V B N M A S D F G H J Q W E R T Z U 1 2 3 4 5 6 7 8 9 0 ß = \\ F1 F2');
  // Each label sits under the cells its key marks, on the empty row under the keyboard.
  for (const [index, code] of [[0, 'KeyZ'], [19, 'KeyY'], [31, 'Minus'], [35, 'F2']]) {
    const columns = await markedColumns(page, code);
    const middle = (Math.min(...columns) - 1 + Math.max(...columns)) / 2 * kCell.width;
    assert.ok(Math.abs(labels[index].x - middle) <= 1,
              `${code}'s label at x ${labels[index].x}, its key's cells at ${middle}`);
    assert.ok(Math.abs(labels[index].y - (kCell.top + 20.5 * kCell.height)) <= 1);
  }
  // Remembered: a new page of the same browser profile shows the help at once.
  const again = await context.newPage();
  await again.goto(`${served.origin}/?test`);
  await again.waitForFunction(() => window.kavraTest && window.kavraTest.screenCount() > 0);
  assert.equal(await again.getAttribute('#keys', 'aria-pressed'), 'true');
  await again.click('#keys');
  assert.equal(await again.getAttribute('#keys', 'aria-pressed'), 'false');
  await context.close();
});

const rms = (samples) => Math.sqrt(samples.reduce((sum, s) => sum + s * s, 0) / samples.length);

test('the volume sets what is heard, after the worklet, is remembered, and the organ ' +
     'never hears of it', async () => {
  const {context, page} = await organ();
  await page.evaluate(() => window.kavraTest.audioReady());
  assert.equal(await page.inputValue('#volume'), '100');
  // Half way along the slider, by the mouse; then back to the organ's keys.
  const box = await (await page.$('#volume')).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const value = Number(await page.inputValue('#volume'));
  assert.ok(value > 30 && value < 70, `the slider at ${value}`);
  await page.keyboard.press('Space');
  await waitForScreen(page, onPlayScreen);
  await page.keyboard.down('KeyY');
  await page.waitForTimeout(400);
  const [made, heard] = await page.evaluate(() => [window.kavraTest.samples(),
                                                   window.kavraTest.heard()]);
  await page.keyboard.up('KeyY');
  assert.ok(rms(made) > 0.05, 'the worklet was silent');
  const gain = rms(heard) / rms(made);
  assert.ok(Math.abs(gain - (value / 100) ** 2) < 0.01, `gain ${gain} at ${value}`);
  // At nothing the page is silent, and the organ plays on as before.
  await page.focus('#volume');
  await page.keyboard.press('Home');
  await page.evaluate(() => document.getElementById('screen').focus());
  await page.keyboard.down('KeyU');
  await page.waitForTimeout(400);
  const [sounding, none] = await page.evaluate(() => [window.kavraTest.samples(),
                                                      window.kavraTest.heard()]);
  await page.keyboard.up('KeyU');
  assert.ok(rms(sounding) > 0.05, 'the volume reached the worklet');
  // The analysers hold the last 0.68 s: the latest 0.17 s is past the change.
  assert.ok(Math.max(...none.slice(-8192).map(Math.abs)) < 1e-6, 'sound at volume 0');
  await page.waitForFunction(() => /release u\n$/.test(window.kavraTest.script()));
  const lines = scriptActions(await page.evaluate(() => window.kavraTest.script()))
      .map((a) => a.line).filter((line) => !line.startsWith('mouse'));
  assert.deepEqual(lines, ['press space', 'release space', 'press y', 'release y', 'press u',
                           'release u']);
  const again = await context.newPage();
  await again.goto(`${served.origin}/?test`);
  assert.equal(await again.inputValue('#volume'), '0');
  await context.close();
});

// Counts, from before the page's scripts, the timers and message turns the page asks for.
function countTurns() {
  const counts = {timers: 0, turns: 0};
  window.turnCounts = counts;
  const setTimer = window.setTimeout;
  window.setTimeout = function(...rest) {
    ++counts.timers;
    return setTimer.apply(this, rest);
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function(...rest) {
    ++counts.turns;
    return post.apply(this, rest);
  };
}

test('the welcome screen waiting for a key wakes the page for nothing else', async () => {
  const {context, page} = await organ({initScript: countTurns});
  await page.evaluate(() => window.kavraTest.audioReady());
  // Loading and the first frames are done well within this.
  await page.waitForTimeout(500);
  const before = await page.evaluate(() => ({...window.turnCounts}));
  const framesBefore = await page.evaluate(() => window.kavraTest.screenCount());
  await page.waitForTimeout(1500);
  const after = await page.evaluate(() => ({...window.turnCounts}));
  // At 18.2 ticks a second the organ would have woken some 27 times.
  assert.deepEqual({timers: after.timers - before.timers, turns: after.turns - before.turns},
                   {timers: 0, turns: 0});
  await page.keyboard.press('Space');
  await waitForScreen(page, onPlayScreen, {first: framesBefore});
  await context.close();
});
