// KAVRA's web page in Debian's Chromium, played with real key and mouse events, against the
// real binary replaying the page's own input headless (`kavra --script`): the same screens
// at the same times, the same notes after the same inputs and at the same ticks, and the
// worklet's sound at the organ's pitch.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  assertSameMusic, assertScreensMatch, differingCells, kTickSeconds, kTimerHz, launchBrowser,
  openOrgan, organContext, pageScreens, pitchOf, playKeys, replay, scriptActions, scriptDuration,
  servedToBrowser, shownAt, transcriptEvents, transcriptScreens, waitForScreen, waitForScript,
  welcomeWordOnCanvas, withScreens,
} from './support.mjs';

// The picture on the 1280x804 canvas: twice its size, two rows of black above it.
const kScale = 2;
const kTop = 2;

const served = servedToBrowser();

async function organ(query = '', inBrowser = served.browser) {
  const opened = await openOrgan(inBrowser, served.origin, query);
  await waitForScreen(opened.page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  return opened;
}

// From the welcome screen to the play screen, with the pointer resting on a quiet cell.
async function startPlaying(page) {
  await page.mouse.move(cellX(20), cellY(3));
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
}

const cellX = (column) => (column - 1) * 8 * kScale + 4 * kScale;
const cellY = (row) => kTop + (row - 1) * 16 * kScale + 8 * kScale;

const testData = (page) => page.evaluate(() => ({
  script: window.kavraTest.script(),
  transcript: window.kavraTest.transcript(),
}));

test('the welcome screen is the headless one, with every other origin blocked', async () => {
  const {context, page, foreign, errors} = await organ();
  // The status bar is the welcome screen's last step.
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Press any key to play.'));
  const dumps = await pageScreens(page);
  const [first, welcome] = [dumps[0], dumps[dumps.length - 1]];
  const replayed = transcriptScreens(replay(withScreens('', [first.time, welcome.time])));
  assert.deepEqual(differingCells(first, replayed[0]), []);
  assert.deepEqual(differingCells(welcome, replayed[1]), []);
  assert.deepEqual(foreign, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the canvas shows the font file\'s glyph rows in the palette\'s colours', async () => {
  const {context, page} = await organ();
  const dump = await waitForScreen(page, (d) => d.glyphs.join('').includes('Welcome to KAVRA'));
  // The frame is drawn when the page has handed the canvas the picture.
  await page.waitForFunction(() => window.kavraTest.frames() > 0);
  const word = welcomeWordOnCanvas(dump, kTop);
  word.assertDrawn(await page.evaluate(([x, y, width, height]) => Array.from(
      document.getElementById('screen').getContext('2d').getImageData(x, y, width, height).data),
      [word.x, word.y, word.width, word.height]));
  await context.close();
});

test('every key of the five octaves, with and without Shift, plays and marks as headless',
     async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  const keys = ['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period',
                'Slash', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL',
                'Semicolon', 'Quote', 'KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU',
                'KeyI', 'KeyO', 'KeyP', 'BracketLeft', 'BracketRight', 'Digit1', 'Digit2',
                'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0',
                'Minus', 'Equal', 'Backslash', 'F1', 'F2'];
  const steps = [];
  keys.forEach((key, i) => {
    steps.push([key]);
    steps.push([i % 2 === 0 ? 'ShiftLeft' : 'ShiftRight', key]);
  });
  await playKeys(page, steps);
  await waitForScript(page, /release f2\n(?:wait \S+\n)*release rshift\n/);
  const {script, transcript} = await testData(page);
  const presses = scriptActions(script).filter((a) => /^press (?!lshift|rshift|space)/.test(a.line));
  assert.equal(presses.length, steps.length);
  // Mid-hold: the key is marked and sounding.
  const times = presses.map((press) => press.time + 0.03);
  assertScreensMatch(script, await pageScreens(page), times);
  const music = assertSameMusic(script, transcript, replay(script));
  assert.ok(music.length >= steps.length, 'every key played');
  await context.close();
});

test('a held note ends by the time-out at the headless tick, and the worklet plays o2a',
     async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  assert.equal(await page.evaluate(() => window.kavraTest.audioReady()), true);
  assert.equal(await page.evaluate(() => window.kavraTest.sampleRate()), 48000);
  await page.keyboard.down('KeyY');
  await page.waitForTimeout(700);
  const sounding = await page.evaluate(() => window.kavraTest.samples());
  await page.waitForTimeout(1300);
  const after = await page.evaluate(() => window.kavraTest.samples());
  await page.keyboard.up('KeyY');
  await waitForScript(page, /release y\n/);
  const {script, transcript} = await testData(page);
  const replayed = replay(script);
  assertSameMusic(script, transcript, replayed);
  // The replay's tone for y is o2a's; the page's sound has its pitch.
  const tone = transcriptEvents(replayed).find((e) => e.what === 'tone');
  const expected_hz = kTimerHz / Number(tone.rest);
  const measured_hz = pitchOf(sounding, 48000);
  assert.ok(Math.abs(measured_hz / expected_hz - 1) < 0.005,
            `${measured_hz} Hz, o2a is ${expected_hz} Hz`);
  // After the one-second rule the worklet is silent, the key still held.
  assert.ok(Math.max(...after.map(Math.abs)) < 1e-4, 'sound after the time-out');
  await context.close();
});

test('losing the focus releases every held key', async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  await page.keyboard.down('KeyA');
  await page.waitForTimeout(200);
  // Playwright tells every page it has the focus; this page is told the truth from now on.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', {enabled: false});
  const other = await context.newPage();
  await other.bringToFront();
  // Released while the key is still down: the page lost the focus.
  await page.waitForFunction(() => /release a\n/.test(window.kavraTest.script()));
  const lines = scriptActions((await testData(page)).script).map((a) => a.line);
  assert.deepEqual(lines.slice(-2), ['press a', 'release a']);
  await page.bringToFront();
  await page.keyboard.up('KeyA');
  await page.keyboard.press('KeyS');
  await page.waitForFunction(() => /release s\n/.test(window.kavraTest.script()));
  // The key-up that followed was for a key no longer down: nothing more reached the organ.
  const after = scriptActions((await testData(page)).script).map((a) => a.line);
  assert.deepEqual(after.slice(-4), ['press a', 'release a', 'press s', 'release s']);
  await context.close();
});

test('a German layout\'s Y key, where a US keyboard has Z, plays o0c', async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  const cdp = await context.newCDPSession(page);
  const key = {code: 'KeyZ', key: 'y', text: 'y', windowsVirtualKeyCode: 89};
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', ...key});
  await page.waitForTimeout(100);
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', code: 'KeyZ', key: 'y',
                                            windowsVirtualKeyCode: 89});
  // The note is in the page's transcript once the program has played it.
  await page.waitForFunction(() => / play .*o0c"$/m.test(window.kavraTest.transcript()));
  const {transcript} = await testData(page);
  const music = transcriptEvents(transcript).filter((e) => e.what === 'play');
  assert.match(music[music.length - 1].rest, /o0c"$/);
  await context.close();
});

test('the lights switch by mouse and F3 ends with the headless exit frame', async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  for (const column of [74, 76]) {
    await page.mouse.move(cellX(column), cellY(13));
    await page.mouse.down();
    await page.waitForTimeout(80);
    await page.mouse.up();
    await page.waitForTimeout(150);
  }
  await page.mouse.move(cellX(20), cellY(3));
  await page.waitForTimeout(150);
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  assert.equal(await page.isVisible('#again'), true);
  const framesBefore = await page.evaluate(() => window.kavraTest.screenCount());
  const {script, transcript} = await testData(page);
  const clicks = scriptActions(script).filter((a) => a.line === 'up');
  assert.equal(clicks.length, 2);
  const pageDumps = await pageScreens(page);
  assertScreensMatch(script, pageDumps, clicks.map((click) => click.time + 0.1));
  const replayed = replay(script);
  const exitOf = (text) => transcriptEvents(text).find((e) => e.what === 'exit');
  assert.ok(exitOf(transcript), 'the page\'s program ended');
  assert.ok(exitOf(replayed), 'the replay\'s program ended');
  const lastPage = transcriptScreens(transcript).pop();
  // The replay's screen as the program left it, once the script has run out.
  const lastReplay =
      transcriptScreens(replay(withScreens(script, [scriptDuration(script)]))).pop();
  assert.deepEqual(differingCells(lastPage, lastReplay), []);
  // Play again: the welcome screen once more.
  await page.click('#again');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'),
                      {first: framesBefore});
  assert.ok(await page.evaluate(() => window.kavraTest.playing()));
  await context.close();
});

test('F1, F2, F3 and Space are the organ\'s, not the browser\'s; F11 fills the screen',
     async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  // Watches, after the page's own handler, whether the browser's default was kept back.
  await page.evaluate(() => {
    window.keptBack = [];
    window.addEventListener('keydown', (e) => window.keptBack.push([e.code, e.defaultPrevented]));
  });
  for (const key of ['F1', 'F2', 'Space', 'KeyZ', 'F11', 'F3']) await page.keyboard.press(key);
  const keptBack = await page.evaluate(() => window.keptBack);
  assert.deepEqual(keptBack, [['F1', true], ['F2', true], ['Space', true], ['KeyZ', true],
                              ['F11', true], ['F3', true]]);
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
  await context.close();
});

const kContextMade = 'kavra test: an audio context made';
const kTellAudioContext = `{
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...rest) {
      super(...rest);
      console.log(${JSON.stringify(kContextMade)});
    }
  };
}`;

test('without a gesture the page says the sound waits for one, and a key starts it',
     async () => {
  const strict = await launchBrowser({gestureForSound: true});
  try {
    // Every script a test runs in the page counts as the player's gesture: none runs before
    // the page has made its audio context, which it tells through the console here.
    const {context} = await organContext(strict, served.origin, {initScript: kTellAudioContext});
    const page = await context.newPage();
    const made = page.waitForEvent('console', (message) => message.text() === kContextMade);
    await page.goto(`${served.origin}/?test`);
    await made;
    await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
    assert.equal(await page.evaluate(() => window.kavraTest.audioState()), 'suspended');
    assert.match(await page.evaluate(() => window.kavraTest.note()), /first key or click/);
    await page.keyboard.press('Space');
    // The state turns before the context's statechange event, whose handler clears the note.
    await page.waitForFunction(() => window.kavraTest.audioState() === 'running');
    await page.waitForFunction(() => window.kavraTest.note() === '');
  } finally {
    await strict.close();
  }
});

test('at a context rate of 44.1 kHz the worklet keeps o2a\'s pitch', async () => {
  const {context, page} = await organ('&rate=44100');
  assert.equal(await page.evaluate(() => window.kavraTest.sampleRate()), 44100);
  await startPlaying(page);
  await page.evaluate(() => window.kavraTest.audioReady());
  await page.keyboard.down('KeyY');
  await page.waitForTimeout(700);
  const sounding = await page.evaluate(() => window.kavraTest.samples());
  await page.keyboard.up('KeyY');
  const expected_hz = kTimerHz / 2711;  // o2a, as the replays play it
  const measured_hz = pitchOf(sounding, 44100);
  assert.ok(Math.abs(measured_hz / expected_hz - 1) < 0.005,
            `${measured_hz} Hz, o2a is ${expected_hz} Hz`);
  await context.close();
});

test('at any size the picture fills the page at its aspect, and the pointer follows it',
     async () => {
  const {context, page} = await organ();
  await page.setViewportSize({width: 1500, height: 928});
  // The canvas is 1500x900: the picture at the whole scale 2, then smoothed to 1440x900,
  // black on either side.
  await page.waitForFunction(() => document.getElementById('screen').height === 900);
  const [left, width, height] = [30, 1440, 900];
  await page.waitForFunction(() => {
    const pixel = document.getElementById('screen').getContext('2d')
        .getImageData(31, 450, 1, 1).data;
    return pixel[0] + pixel[1] + pixel[2] > 0;
  });
  const edge = await page.evaluate(() => Array.from(document.getElementById('screen')
      .getContext('2d').getImageData(29, 450, 1, 1).data));
  assert.deepEqual(edge.slice(0, 3), [0, 0, 0]);
  await page.mouse.move(left + 100, 300);
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
  // A click at the middle of the red light's cell, wherever the layout put it.
  const at = (column, row) => [left + (column - 0.5) * width / 80, (row - 0.5) * height / 25];
  await page.mouse.move(...at(76, 13));
  await page.mouse.down();
  await page.waitForTimeout(80);
  await page.mouse.up();
  await page.waitForTimeout(150);
  await page.mouse.move(...at(20, 3));
  await page.waitForTimeout(150);
  await waitForScript(page, /^up\n/m);
  const {script} = await testData(page);
  assert.ok(scriptActions(script).some((a) => a.line === 'mouse 13 76'), script);
  const click = scriptActions(script).find((a) => a.line === 'up');
  assertScreensMatch(script, await pageScreens(page), [click.time + 0.1]);
  await context.close();
});

test('a click on the exit panel ends with the headless exit frame', async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  const panel = await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
  const row = panel.glyphs.findIndex((line) => line.includes('F3: Exit')) + 1;
  const column = Array.from(panel.glyphs[row - 1]).indexOf('F');  // "|" is column 0
  await page.mouse.move(cellX(column + 2), cellY(row));
  await page.mouse.down();
  await page.waitForTimeout(80);
  await page.mouse.up();
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  const {script, transcript} = await testData(page);
  assert.ok(transcriptEvents(transcript).some((e) => e.what === 'exit'));
  const lastReplay =
      transcriptScreens(replay(withScreens(script, [scriptDuration(script)]))).pop();
  assert.deepEqual(differingCells(transcriptScreens(transcript).pop(), lastReplay), []);
  await context.close();
});

test('after play the keys are the page\'s: Enter plays again', async () => {
  const {context, page} = await organ();
  await startPlaying(page);
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  const first = await page.evaluate(() => window.kavraTest.screenCount());
  await page.keyboard.press('Enter');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'),
                      {first});
  await context.close();
});
