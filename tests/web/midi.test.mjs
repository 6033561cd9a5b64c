// Web MIDI on the page. This machine has no MIDI devices, so a stand-in MIDIAccess is put
// in the page before its scripts run: one output that keeps what it is sent, one input the
// test plays messages into. The page's side is real: the MIDI button, the port menus, the
// organ's own MIDI code in the wasm. What goes out is what `kavra --script --midi-log`
// sends for the same input; what comes in plays the keys --midi plays.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  openOrgan, playKeys, replay, servedToBrowser, transcriptEvents, waitForScreen,
} from './support.mjs';

const served = servedToBrowser();

// Runs in the page before its own scripts.
function standInMidi() {
  const sent = [];
  const output = {
    id: 'stand-in-out', name: 'Stand-in synth', type: 'output', state: 'connected',
    send(data, when) { sent.push({bytes: Array.from(data), when, at: performance.now()}); },
  };
  const input = {
    id: 'stand-in-in', name: 'Stand-in keyboard', type: 'input', state: 'connected',
    onmidimessage: null,
  };
  let asked = 0;
  window.standInMidi = {
    sent,
    asked: () => asked,
    play(bytes) {
      if (input.onmidimessage) {
        input.onmidimessage({data: new Uint8Array(bytes), timeStamp: performance.now()});
      }
    },
  };
  navigator.requestMIDIAccess = async () => {
    ++asked;
    return {inputs: new Map([[input.id, input]]), outputs: new Map([[output.id, output]]),
            sysexEnabled: false, onstatechange: null};
  };
}

async function organWithMidi() {
  const opened = await openOrgan(served.browser, served.origin, '', {initScript: standInMidi});
  await waitForScreen(opened.page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  return opened;
}

const midiLines = (transcript) => transcriptEvents(transcript)
    .filter((e) => e.what === 'midi')
    .map((e) => e.rest);
const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');

async function toPlayScreen(page) {
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
}

async function endPlay(page) {
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
}

test('MIDI stays off until a port is picked, then the output gets the notes --midi sends',
     async () => {
  const {context, page, errors} = await organWithMidi();
  assert.equal(await page.evaluate(() => window.standInMidi.asked()), 0);
  await toPlayScreen(page);
  // Before a port is picked nothing goes out.
  await page.keyboard.down('KeyY');
  await page.waitForTimeout(100);
  await page.keyboard.up('KeyY');
  await page.click('#midi');
  await page.selectOption('#midi-out', 'stand-in-out');
  assert.equal(await page.evaluate(() => window.standInMidi.sent.length), 0);
  await playKeys(page, [['KeyY'], ['ShiftLeft', 'KeyA'], ['KeyQ']], 120, 80);
  // A note the one-second rule ends while the key is held.
  await page.keyboard.down('KeyZ');
  await page.waitForTimeout(1300);
  await page.keyboard.up('KeyZ');
  await endPlay(page);
  const sent = await page.evaluate(() => window.standInMidi.sent);
  const script = await page.evaluate(() => window.kavraTest.script());
  assert.deepEqual(errors, []);
  await context.close();

  // The replay's MIDI, but for the first note-on, sent before the port was picked (the
  // note sounds on after its key is released, until the next one).
  const all = midiLines(replay(script, ['--midi-log']));
  assert.equal(all[0], '90 45 60');
  assert.deepEqual(sent.map((message) => hex(message.bytes)), all.slice(1));
  // The stream ends as --midi ends it: sustain off, All Sound Off, All Notes Off.
  assert.deepEqual(sent.slice(-3).map((message) => hex(message.bytes)),
                   ['B0 40 00', 'B0 78 00', 'B0 7B 00']);
  for (const message of sent) assert.ok(message.when >= message.at - 1, 'stamped in the past');
});

test('the picked input plays keys as --midi plays them, its own channel only', async () => {
  const {context, page, errors} = await organWithMidi();
  await toPlayScreen(page);
  await page.click('#midi');
  await page.selectOption('#midi-in', 'stand-in-in');
  const play = async (bytes, hold_ms = 100) => {
    await page.evaluate((message) => window.standInMidi.play(message), bytes);
    await page.waitForTimeout(hold_ms);
  };
  // o2a, then o2a# (Shift with y), then a note on channel 2 and one below the organ.
  await play([0x90, 69, 100]);
  await play([0x80, 69, 0]);
  await play([0x90, 70, 100]);
  await play([0x90, 70, 0]);
  await play([0x91, 72, 100]);
  await play([0x90, 30, 100]);
  // Held past the one-second rule: the key repeats, as a PC's would, and the note sounds on.
  await play([0x90, 69, 100], 1600);
  await play([0x80, 69, 0], 1300);
  await endPlay(page);
  const {script, transcript} = await page.evaluate(() => ({
    script: window.kavraTest.script(),
    transcript: window.kavraTest.transcript(),
  }));
  assert.deepEqual(errors, []);
  await context.close();

  const actions = script.split('\n').filter((line) => /^(press|release) (?!f3)/.test(line));
  assert.deepEqual(actions, ['press space', 'release space', 'press y', 'release y',
                             'press rshift', 'press y', 'release rshift', 'release y',
                             'press y', 'release y']);
  const repeats = script.split('\n').filter((line) => line === 'repeat y').length;
  assert.ok(repeats >= 3, `${repeats} repeats in 1.6 s`);
  const events = transcriptEvents(transcript);
  // The notes played (the exit's own music string left out).
  const played = events.filter((e) => e.what === 'play' && /o\d/.test(e.rest)).map((e) => e.rest);
  assert.equal(played.length, 3);
  assert.match(played[0], /o2a"$/);
  assert.match(played[1], /o2a#"$/);
  assert.match(played[2], /o2a"$/);
  // The held note sounded on past the one-second rule, which counts from its last repeat.
  const lastTone = events.filter((e) => e.what === 'tone').pop();
  const silent = events.find((e) => e.what === 'silent' && e.time > lastTone.time);
  assert.ok(silent.time - lastTone.time > 1.4, `silent ${silent.time - lastTone.time} s after`);
  // The page's notes are the replay's.
  const notes = (text) => transcriptEvents(text)
      .filter((e) => ['play', 'tone', 'silent'].includes(e.what)).map((e) => `${e.what} ${e.rest}`);
  assert.deepEqual(notes(replay(script)), notes(transcript));
});
