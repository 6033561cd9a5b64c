// The page played by touch in Debian's Chromium, as on a phone held sideways and upright:
// fingers on the drawn keyboard play the keys that play those notes, judged against the real
// binary replaying the page's own input headless (the same screens at the same times, the
// same notes after the same inputs); fingers elsewhere are the mouse's; the browser's own
// gestures never move or zoom the page.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  assertSameMusic, assertScreensMatch, drawnKeys, kTimerHz, openOrgan, pageScreens,
  pictureOnPage, pitchOf, replay, scriptActions, servedToBrowser, transcriptEvents,
  transcriptScreens, differingCells, scriptDuration, waitForScreen, waitForScript, withScreens,
} from './support.mjs';

const served = servedToBrowser();

// Phones of 390x844 CSS pixels at three device pixels to one, held both ways.
const kPhones = [
  {held: 'sideways', viewport: {width: 844, height: 390}},
  {held: 'upright', viewport: {width: 390, height: 844}},
];

const onWelcome = (dump) => dump.glyphs.join('').includes('Welcome to KAVRA');
const onPlayScreen = (dump) => dump.glyphs.join('').includes('F3: Exit');
// The attributes of the keyboard's rows, which the key display recolours.
const keyRows = (dump) => dump.attributes.slice(14, 18).join('');

// Fingers on the page's touch screen, by the DevTools protocol's touch events, at the
// picture's cell points. A finger going down or moving is told with every finger down; one
// lifting alone.
function touchScreen(cdp, at) {
  const down = new Map();
  const point = (id) => ({id, ...down.get(id), radiusX: 4, radiusY: 4});
  const send = (type, ids) => cdp.send('Input.dispatchTouchEvent',
                                        {type, touchPoints: ids.map(point)});
  return {
    put: (id, column, row) => {
      down.set(id, at(column, row));
      return send('touchStart', [...down.keys()]);
    },
    slide: (id, column, row) => {
      down.set(id, at(column, row));
      return send('touchMove', [...down.keys()]);
    },
    lift: async (id) => {
      await send('touchEnd', [id]);
      down.delete(id);
    },
  };
}

// The organ on a phone in test mode, started by a tap on the welcome screen; its fingers and
// the play screen at rest.
async function organOnPhone(viewport) {
  const opened = await openOrgan(served.browser, served.origin, '', {
    device: {viewport, deviceScaleFactor: 3, hasTouch: true, isMobile: true},
  });
  const {page, context} = opened;
  await waitForScreen(page, onWelcome);
  const at = await pictureOnPage(page);
  const fingers = touchScreen(await context.newCDPSession(page), at);
  await fingers.put(0, 40.5, 3.5);
  await fingers.lift(0);
  const rest = await waitForScreen(page, onPlayScreen);
  return {...opened, at, fingers, rest};
}

const testData = (page) => page.evaluate(() => ({
  script: window.kavraTest.script(),
  transcript: window.kavraTest.transcript(),
}));
const screenCount = (page) => page.evaluate(() => window.kavraTest.screenCount());
// The keys the script presses, Shift included, from the action at `from` on.
const pressed = (script, from = 0) => scriptActions(script).slice(from)
    .filter((a) => a.line.startsWith('press ')).map((a) => a.line.slice(6));
const typedKeys = (keys) => keys.flatMap((key) => (key.black ? ['rshift', key.name] : [key.name]));
// The MIDI notes of the replay's tones, in turn.
const replayedNotes = (transcript) => transcriptEvents(transcript)
    .filter((e) => e.what === 'tone')
    .map((e) => Math.round(69 + 12 * Math.log2(kTimerHz / Number(e.rest) / 440)));

for (const {held, viewport} of kPhones) {
  test(`held ${held}, a tap on each of the 61 keys plays and marks it as its typed key ` +
       'does headless', async () => {
    const {context, page, fingers, rest} = await organOnPhone(viewport);
    const keys = drawnKeys(rest);
    assert.equal(keys.length, 61);
    const marked = [];
    for (const key of keys) {
      const first = await screenCount(page);
      await fingers.put(1, key.column, key.row);
      marked.push(await waitForScreen(page, (dump) => keyRows(dump) !== keyRows(rest), {first}));
      const lifted = await screenCount(page);
      await fingers.lift(1);
      await waitForScreen(page, (dump) => keyRows(dump) === keyRows(rest), {first: lifted});
    }
    const {script, transcript} = await testData(page);
    assert.deepEqual(pressed(script), typedKeys(keys));
    // A dump's time is printed to the millisecond: a millisecond on, the replay has had the
    // input that frame shows.
    assertScreensMatch(script, await pageScreens(page), marked.map((dump) => dump.time + 0.001));
    assertSameMusic(script, transcript, replay(script));
    assert.deepEqual(replayedNotes(replay(script)), keys.map((_, i) => 36 + i));
    await context.close();
  });

  test(`held ${held}, a slide plays each key in turn, a second finger strikes its key, and ` +
       'lifting ends the note by the organ\'s rule', async () => {
    const {context, page, fingers, rest} = await organOnPhone(viewport);
    const keys = drawnKeys(rest);
    const waitForPresses = (count) => page.waitForFunction(
        (count) => (window.kavraTest.script().match(/^press (?!rshift)/gm) || []).length >= count,
        count);
    // Along the upper rows from o1c to o2c, every key's middle on the way: a slide over
    // the black keys and the white keys between them.
    const octave = keys.slice(12, 25);
    await fingers.put(1, octave[0].column, 16);
    await waitForPresses(1);
    for (const [i, key] of octave.entries()) {
      if (i === 0) continue;
      await fingers.slide(1, key.column, 16);
      await waitForPresses(1 + i);
    }
    await fingers.lift(1);
    // One finger holds o0g while a second strikes o0b, and lifts.
    await fingers.put(1, keys[7].column, keys[7].row);
    await waitForPresses(14);
    await fingers.put(2, keys[11].column, keys[11].row);
    await waitForPresses(15);
    await fingers.lift(2);
    await waitForScript(page, /release m\n/);
    await fingers.lift(1);
    // o2a held past the one second after which a struck note stops: the finger's key
    // repeats as a held key does, and the note sounds on until the finger lifts.
    const a = keys[33];
    await fingers.put(1, a.column, a.row);
    await page.waitForFunction(() => (window.kavraTest.script().match(/^repeat y$/gm) || [])
        .length >= 10);
    const sounding = await page.evaluate(() => window.kavraTest.samples());
    await fingers.lift(1);
    await waitForScript(page, /release y\n/);
    // The organ's rule after a release, with sustain on: the note stops a second after the
    // last press the program saw. Then a tap off the keyboard moves the emulated pointer,
    // whose frame brings the run's record up to date.
    await page.waitForFunction(() => window.kavraTest.samples().slice(-4096)
        .every((sample) => Math.abs(sample) < 1e-4), null, {timeout: 5000});
    await fingers.put(1, 30.5, 3.5);
    await fingers.lift(1);
    await page.waitForFunction(() => / silent$/m.test(
        window.kavraTest.transcript().split(/ play .*o2a"$/m).pop()));

    const {script, transcript} = await testData(page);
    assert.deepEqual(pressed(script), [...typedKeys(octave), 'b', 'm', 'y']);
    const replayed = replay(script);
    assertSameMusic(script, transcript, replayed);
    assert.deepEqual(replayedNotes(replayed), [...octave.map((_, i) => 48 + i), 43, 47, 69]);
    const tones = transcriptEvents(replayed).filter((e) => e.what === 'tone');
    const expected_hz = kTimerHz / Number(tones[tones.length - 1].rest);
    const pitch_hz = pitchOf(sounding, await page.evaluate(() => window.kavraTest.sampleRate()));
    assert.ok(Math.abs(pitch_hz / expected_hz - 1) < 0.005,
              `${pitch_hz} Hz, o2a is ${expected_hz} Hz`);
    // The held note sounded to its release: no stop from its start to its release.
    const events = transcriptEvents(transcript);
    const start = events.filter((e) => e.what === 'tone').pop().time;
    const release = scriptActions(script).findLast((a) => a.line === 'release y').time;
    assert.deepEqual(events.filter((e) => e.what === 'silent' && e.time > start &&
                                          e.time < release), []);
    assert.ok(release - start > 1.2, `o2a held ${release - start} s`);
    await context.close();
  });

  test(`held ${held}, taps on the lights and the exit panel switch and end as clicks do, ` +
       'and nothing scrolls or zooms', async () => {
    const {context, page, fingers, rest} = await organOnPhone(viewport);
    const view = () => page.evaluate(() => ({
      scrollX: window.scrollX, scrollY: window.scrollY, scale: window.visualViewport.scale,
    }));
    const before = await view();
    assert.equal(await page.evaluate(
        () => getComputedStyle(document.getElementById('screen')).touchAction), 'none');
    // What the browser's long-press menu would be: the page keeps it back.
    await page.evaluate(() => {
      window.menus = [];
      window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
    });
    // The browser's own gestures over the canvas: a swipe, a pinch, a double tap, a long
    // press, each on the keyboard, where they play.
    const key = drawnKeys(rest)[20];
    await fingers.put(1, key.column, key.row);
    await fingers.slide(1, key.column, 4);
    await fingers.lift(1);
    await fingers.put(1, 30, 16);
    await fingers.put(2, 50, 17);
    await fingers.slide(1, 10, 16);
    await fingers.slide(2, 70, 18);
    await fingers.lift(2);
    await fingers.lift(1);
    for (let i = 0; i < 2; ++i) {
      await fingers.put(1, key.column, key.row);
      await fingers.lift(1);
    }
    const repeats = () => page.evaluate(
        () => (window.kavraTest.script().match(/^repeat /gm) || []).length);
    const repeatsBefore = await repeats();
    await fingers.put(1, key.column, key.row);
    await page.waitForFunction((count) => (window.kavraTest.script().match(/^repeat /gm) || [])
        .length >= count, repeatsBefore + 10);
    await fingers.lift(1);
    assert.deepEqual(await view(), before);
    assert.ok((await page.evaluate(() => window.menus)).every((kept) => kept),
              'the long-press menu came');
    // The green light and then the red, each by a tap in its cell.
    const lights = [];
    for (const column of [74, 76]) {
      const first = await screenCount(page);
      const previous = await waitForScreen(page, () => true, {first: first - 1});
      await fingers.put(1, column + 0.5, 13.5);
      await fingers.lift(1);
      const light = (dump) => dump.attributes[12].substr((column - 1) * 2, 2);
      lights.push(await waitForScreen(page, (dump) => light(dump) !== light(previous),
                                      {first}));
    }
    const clicks = scriptActions((await testData(page)).script).filter((a) => a.line === 'up');
    assert.equal(clicks.length, 3, 'the welcome screen\'s tap and one a light');
    // The exit panel, by a tap on its middle.
    const panel = rest.glyphs.findIndex((line) => line.includes('F3: Exit')) + 1;
    const column = Array.from(rest.glyphs[panel - 1]).indexOf('F');  // "|" is column 0
    await fingers.put(1, column + 2.5, panel + 0.5);
    await fingers.lift(1);
    await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
    assert.deepEqual(await view(), before);
    const {script, transcript} = await testData(page);
    assertScreensMatch(script, await pageScreens(page), lights.map((dump) => dump.time + 0.001));
    const lastReplay =
        transcriptScreens(replay(withScreens(script, [scriptDuration(script)]))).pop();
    assert.deepEqual(differingCells(transcriptScreens(transcript).pop(), lastReplay), []);
    await context.close();
  });
}
