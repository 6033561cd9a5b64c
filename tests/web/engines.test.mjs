// KAVRA's web page in Firefox (Debian's firefox-esr over WebDriver BiDi) and in WebKit
// (WebKitGTK's MiniBrowser through WebKitWebDriver), as organ.test.mjs and take.test.mjs
// have it in Chromium: the same screens as the real binary replaying the page's own input
// headless (`kavra --script`), the same notes at the same ticks, the organ's pitch in the
// sound the browser put out (recorded from a private PulseAudio server's monitor), the mouse
// on the lights and the exit panel, a take the command line remakes byte for byte, and what
// the engine cannot do said on the page.
// Every step waits for the page's answer (a frame, a line of its script, its sound).

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {inEveryEngine} from './engines/engines.mjs';
import {openOrgan, showsWelcome} from './engines/organ.mjs';
import {privateFolder} from './engines/processes.mjs';
import {kSoundRate_hz} from './engines/sound.mjs';
import {eventually} from './engines/wait.mjs';
import {
  assertSameMusic, assertScreensMatch, differingCells, kavraBinary, kTimerHz, pitchOf, replay,
  scriptActions, scriptDuration, transcriptEvents, transcriptScreens, welcomeWordOnCanvas,
  withScreens,
} from './support.mjs';

// Just after a frame's own time: the replay's screen then is the one that frame shows.
const kJustAfter_s = 0.0005;

// The music of a transcript: what was played and the speaker's changes, in order.
const music = (transcript) => transcriptEvents(transcript)
    .filter((e) => ['play', 'tone', 'silent'].includes(e.what))
    .map((e) => `${e.what} ${e.rest}`);

// The page's last screen against the replay's once the script has run out.
function assertExitFrame(script, transcript) {
  assert.ok(transcriptEvents(transcript).some((e) => e.what === 'exit'), 'the program ended');
  const lastReplay =
      transcriptScreens(replay(withScreens(script, [scriptDuration(script)]))).pop();
  assert.deepEqual(differingCells(transcriptScreens(transcript).pop(), lastReplay), []);
}

// The stretch of `samples` from the first loud one to the last: [start, end) indices.
function soundingStretch(samples) {
  const loud = (value) => Math.abs(value) > 0.01;
  const start = samples.findIndex(loud);
  if (start < 0) return null;
  let end = samples.length;
  while (!loud(samples[end - 1])) --end;
  return [start, end];
}

inEveryEngine((served) => {
  const organ = (query) => openOrgan(served.engine, served.origin, query);

  test('the welcome screen is the headless one, and nothing comes from another origin',
       async () => {
    const page = await organ();
    const dumps = await page.screens();
    const [first, welcome] = [dumps[0], dumps.find(showsWelcome)];
    const replayed = transcriptScreens(replay(withScreens('', [first.time, welcome.time])));
    assert.deepEqual(differingCells(first, replayed[0]), []);
    assert.deepEqual(differingCells(welcome, replayed[1]), []);
    const origins = await page.evaluate(() => [location.href, ...performance
        .getEntriesByType('resource').map((entry) => entry.name)]
        .map((address) => new URL(address).origin));
    assert.deepEqual([...new Set(origins)], [served.origin]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the canvas shows the font file\'s glyph rows in the palette\'s colours', async () => {
    const page = await organ();
    const dump = (await page.screens()).find(showsWelcome);
    // The frame is drawn when the page has handed the canvas the picture.
    await page.waitFor(() => window.kavraTest.frames() > 0, null, 'a frame on the canvas');
    const word = welcomeWordOnCanvas(dump);
    word.assertDrawn(await page.evaluate(([x, y, width, height]) => Array.from(
        document.getElementById('screen').getContext('2d').getImageData(x, y, width, height).data),
        [word.x, word.y, word.width, word.height]));
    await page.close();
  });

  test('every key of the five octaves, with and without Shift, plays and marks as headless',
       async () => {
    const page = await organ();
    await page.startPlaying();
    const keys = ['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period',
                  'Slash', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK',
                  'KeyL', 'Semicolon', 'Quote', 'KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY',
                  'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft', 'BracketRight', 'Digit1',
                  'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8',
                  'Digit9', 'Digit0', 'Minus', 'Equal', 'Backslash', 'F1', 'F2'];
    const marked = [];
    for (const [i, key] of keys.entries()) {
      marked.push(await page.strike([key]));
      marked.push(await page.strike([i % 2 === 0 ? 'ShiftLeft' : 'ShiftRight', key]));
    }
    const {script, transcript} = await page.testData();
    const presses = scriptActions(script).filter((a) => /^press (?!lshift|rshift|space)/.test(a.line));
    assert.equal(presses.length, 2 * keys.length);
    // Each key as the page showed it marked.
    assertScreensMatch(script, await page.screens(),
                       marked.map((dump) => dump.time + kJustAfter_s));
    const plays = assertSameMusic(script, transcript, replay(script));
    assert.ok(plays.length >= 2 * keys.length, 'every key played');
    await page.close();
  });

  test('a held note ends by the time-out at the headless tick, in o2a\'s pitch', async () => {
    const page = await organ();
    await page.startPlaying();
    await page.waitFor(() => window.kavraTest.audioReady(), null, 'the page\'s sound');
    assert.equal(await page.evaluate(() => window.kavraTest.audioState()), 'running');
    const recording = await served.sound.record();
    await page.page.keyDown('KeyY');
    // Held until the sound has started and stopped again, by the one-second rule.
    const quiet = kSoundRate_hz / 5;
    await eventually(() => {
      const stretch = soundingStretch(recording.samples());
      return stretch && recording.samples().length - stretch[1] > quiet;
    }, 'the note\'s sound and its end');
    const frames = await page.screenCount();
    await page.page.keyUp('KeyY');
    await page.nextFrame(frames, 'the frame after letting y go');
    const samples = recording.samples();
    await recording.stop();
    const {script, transcript} = await page.testData();
    const replayed = replay(script);
    assertSameMusic(script, transcript, replayed);
    // The replay's tone for y is o2a's; the sound the browser put out has its pitch, and
    // lasts as long as the page's transcript has it sound.
    const tone = transcriptEvents(replayed).find((e) => e.what === 'tone');
    const expected_hz = kTimerHz / Number(tone.rest);
    const [start, end] = soundingStretch(samples);
    const middle = samples.subarray(start + kSoundRate_hz / 10, end - kSoundRate_hz / 10);
    const measured_hz = pitchOf(middle, kSoundRate_hz);
    assert.ok(Math.abs(measured_hz / expected_hz - 1) < 0.005,
              `${measured_hz} Hz, o2a is ${expected_hz} Hz`);
    const events = transcriptEvents(transcript);
    const toneAt = events.find((e) => e.what === 'tone').time;
    const silentAt = events.find((e) => e.what === 'silent').time;
    const heard_s = (end - start) / kSoundRate_hz;
    // The sound server's buffers and a late wake of the browser's audio thread stretch the
    // sound by some tens of milliseconds.
    assert.ok(Math.abs(heard_s - (silentAt - toneAt)) < 0.1,
              `heard for ${heard_s} s, the page's transcript sounds it ${silentAt - toneAt} s`);
    await page.close();
  });

  test('the lights switch by mouse, F3 ends with the headless exit frame, and play again',
       async () => {
    const page = await organ();
    await page.startPlaying();
    for (const column of [74, 76]) await page.clickCell(column, 13);
    await page.pointAt(20, 3);
    await page.endPlay();
    assert.equal(await page.evaluate(() => document.getElementById('again').hidden), false);
    const {script, transcript} = await page.testData();
    // Each click's screen as the page showed it between the click and the next input: half
    // way, since the script has an input at the end of the wait that applied it, a frame
    // drawn in that wait a little earlier.
    const actions = scriptActions(script);
    const clicks = actions.flatMap((a, i) => (a.line === 'up' ? [(a.time + actions[i + 1].time) / 2] : []));
    assert.equal(clicks.length, 2);
    assertScreensMatch(script, await page.screens(), clicks);
    assertExitFrame(script, transcript);
    // Play again: the welcome screen once more.
    const shown = await page.screenCount();
    await page.page.click('#again');
    await page.waitForScreen(showsWelcome, {first: shown, what: 'the welcome screen again'});
    assert.ok(await page.playing());
    await page.close();
  });

  test('a click on the exit panel ends with the headless exit frame; Enter plays again',
       async () => {
    const page = await organ();
    await page.startPlaying();
    const [panel] = (await page.screens()).slice(-1);
    const row = panel.glyphs.findIndex((line) => line.includes('F3: Exit')) + 1;
    const column = Array.from(panel.glyphs[row - 1]).indexOf('F');  // "|" is column 0
    await page.endPlay(() => page.clickCell(column + 2, row, {settle: false}));
    const {script, transcript} = await page.testData();
    assertExitFrame(script, transcript);
    const shown = await page.screenCount();
    await page.press('Enter');
    await page.waitForScreen(showsWelcome, {first: shown, what: 'the welcome screen again'});
    await page.close();
  });

  test('a recorded take is a script, a WAV and a MIDI file the command line remakes',
       async () => {
    const page = await organ();
    await page.page.click('#record');
    assert.equal(await page.evaluate(
        () => document.getElementById('record').getAttribute('aria-pressed')), 'true');
    await page.startPlaying();
    // Naturals, a sharp with each Shift, two keys at once, and a light.
    for (const keys of [['KeyY'], ['ShiftLeft', 'KeyA'], ['KeyQ', 'KeyW'],
                        ['ShiftRight', 'Digit5']]) {
      await page.strike(keys);
    }
    await page.clickCell(74, 13);
    await page.endPlay();
    // The three files the page offered, read back from their links.
    const offered = await page.waitFor(async () => {
      const links = [...document.querySelectorAll('#takes a')];
      if (links.length < 3) return null;
      const files = {};
      for (const link of links) {
        const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        }
        files[link.download] = btoa(text);
      }
      return files;
    }, null, 'the take\'s three files');
    const pageTranscript = (await page.testData()).transcript;
    await page.close();
    const files = {};
    for (const [name, base64] of Object.entries(offered)) {
      assert.match(name, /^kavra-take-\d{8}-\d{6}\.(txt|wav|mid)$/);
      files[name.slice(-3)] = Buffer.from(base64, 'base64');
    }
    const script = files.txt.toString('utf8');
    assert.ok(music(pageTranscript).filter((line) => line.startsWith('play')).length >= 5);
    assert.deepEqual(music(replay(script)), music(pageTranscript));
    assertExitFrame(script, pageTranscript);
    // The headless render of the script is the page's sound and MIDI file, byte for byte.
    const {folder, remove} = privateFolder('take');
    try {
      writeFileSync(path.join(folder, 'take.txt'), files.txt);
      const [wav, midi] = [path.join(folder, 'x.wav'), path.join(folder, 'x.mid')];
      const run = spawnSync(kavraBinary, ['--script', path.join(folder, 'take.txt'), '--wav',
                                          wav, '--midi-file', midi, '--force'],
                            {encoding: 'utf8', maxBuffer: 1 << 28});
      assert.equal(run.status, 0, run.stderr);
      const rendered = readFileSync(wav);
      assert.ok(rendered.subarray(80).some((byte) => byte !== 0), 'the take is silent');
      assert.ok(files.wav.equals(rendered),
                `WAV: ${files.wav.length} bytes, headless ${rendered.length}`);
      assert.ok(files.mid.equals(readFileSync(midi)), 'the MIDI files differ');
    } finally {
      remove();
    }
  });

  test('what the engine lacks, Web MIDI or full screen for a page, the page says', async () => {
    const page = await organ();
    await page.startPlaying();
    const midi = () => page.evaluate(() => {
      const button = document.getElementById('midi');
      return {hidden: button.hidden, disabled: button.disabled, text: button.textContent,
              title: button.title};
    });
    // As on an iPhone, where only a video may fill the screen.
    await page.evaluate(() => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
    });
    await page.page.click('#full');
    assert.deepEqual(await page.evaluate(() => {
      const button = document.getElementById('full');
      return {disabled: button.disabled, text: button.textContent, title: button.title};
    }), {disabled: true, text: 'No full screen', title: 'This browser cannot show a page full screen'});
    // The organ plays on. (Before MIDI is asked for: Firefox's question of the site's
    // permission may take the keys from the page while it waits for an answer.)
    await page.strike(['KeyY']);
    if (await page.evaluate(() => typeof navigator.requestMIDIAccess !== 'function')) {
      assert.deepEqual(await midi(), {hidden: false, disabled: true, text: 'No MIDI',
                                      title: 'This browser has no Web MIDI'});
    } else {
      // Firefox asks for a site permission first, which nobody here grants.
      await page.page.click('#midi');
      const said = await eventually(async () => {
        const shown = await midi();
        return shown.text !== 'MIDI' && shown;
      }, 'the MIDI control\'s answer');
      assert.ok(said.hidden || /^MIDI (refused|asked for)$/.test(said.text), JSON.stringify(said));
    }
    await page.close();
  });
});

