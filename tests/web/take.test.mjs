// A take recorded on the web page with the Record control, played with real key and mouse
// events: its three downloads are the command line's files. The script replays headless
// (`kavra --script`) to the notes and the last screen the page had, and the WAV and MIDI
// files are byte for byte the ones the headless run renders from that script.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {
  differingCells, kavraBinary, openOrgan, playKeys, replay, scriptDuration, servedToBrowser,
  transcriptEvents, transcriptScreens, waitForScreen, withScreens,
} from './support.mjs';

// The picture on the 1280x804 canvas: twice its size, two rows of black above it.
const kScale = 2;
const kTop = 2;
const cellX = (column) => (column - 1) * 8 * kScale + 4 * kScale;
const cellY = (row) => kTop + (row - 1) * 16 * kScale + 8 * kScale;

const served = servedToBrowser();
let folder;
before(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'kavra-web-take-'));
});
after(() => {
  if (folder) rmSync(folder, {recursive: true, force: true});
});

// The three files of a take the page offered, by their extensions.
async function takeFiles(page, downloads) {
  await page.waitForFunction(() => document.querySelectorAll('#takes a').length === 3);
  while (downloads.length < 3) await page.waitForEvent('download');
  const files = {};
  for (const download of downloads) {
    const name = download.suggestedFilename();
    assert.match(name, /^kavra-take-\d{8}-\d{6}\.(txt|wav|mid)$/);
    files[name.slice(-3)] = readFileSync(await download.path());
  }
  return files;
}

// The headless render of a take's downloaded script is its downloaded sound, byte for byte.
function assertHeadlessRender(files) {
  const take = path.join(folder, 'take.txt');
  writeFileSync(take, files.txt);
  const wav = path.join(folder, 'x.wav');
  const midi = path.join(folder, 'x.mid');
  const run = spawnSync(kavraBinary, ['--script', take, '--wav', wav, '--midi-file', midi, '--force'],
                        {encoding: 'utf8', maxBuffer: 1 << 28});
  assert.equal(run.status, 0, run.stderr);
  const rendered = readFileSync(wav);
  // Past the 80-byte header, the notes played are there.
  assert.ok(rendered.subarray(80).some((byte) => byte !== 0), 'the take is silent');
  assert.ok(files.wav.equals(rendered), `WAV: ${files.wav.length} bytes, headless ${rendered.length}`);
  assert.ok(files.mid.equals(readFileSync(midi)), 'the MIDI files differ');
}

// The music of a transcript: what was played and the speaker's changes, in order.
const music = (transcript) => transcriptEvents(transcript)
    .filter((e) => ['play', 'tone', 'silent'].includes(e.what))
    .map((e) => `${e.what} ${e.rest}`);

test('a recorded take downloads as a script, a WAV and a MIDI file the command line remakes',
     async () => {
  const {context, page, errors} = await openOrgan(served.browser, served.origin);
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.click('#record');
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
  await page.mouse.move(cellX(20), cellY(3));
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
  // Naturals, a sharp with each Shift, two keys at once, and a note past the 1 s rule.
  await playKeys(page, [['KeyY'], ['ShiftLeft', 'KeyA'], ['KeyQ', 'KeyW'], ['ShiftRight', 'Digit5']], 120, 80);
  await page.keyboard.down('KeyZ');
  await page.waitForTimeout(1300);
  await page.keyboard.up('KeyZ');
  await page.mouse.move(cellX(74), cellY(13));
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForTimeout(100);
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  const files = await takeFiles(page, downloads);
  const pageTranscript = await page.evaluate(() => window.kavraTest.transcript());
  assert.deepEqual(errors, []);
  await context.close();

  const script = files.txt.toString('utf8');
  assert.match(script, /^clock \d\d:\d\d:\d\d\.\d{6}$/m);
  // The take replays to the notes the page played, in the same order.
  const replayed = replay(script);
  assert.ok(music(pageTranscript).filter((line) => line.startsWith('play')).length >= 6);
  assert.deepEqual(music(replayed), music(pageTranscript));
  // ... and to the screen the page was left on.
  const lastPage = transcriptScreens(pageTranscript).pop();
  const lastReplay = transcriptScreens(replay(withScreens(script, [scriptDuration(script)]))).pop();
  assert.deepEqual(differingCells(lastPage, lastReplay), []);

  assertHeadlessRender(files);
});

test('without Record nothing is offered; with it on, a play again is a take of its own',
     async () => {
  const {context, page} = await openOrgan(served.browser, served.origin);
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.click('#record');
  await page.click('#record');
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
  await page.keyboard.press('KeyQ');
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  await page.waitForSelector('#again', {state: 'visible'});
  assert.equal(await page.locator('#takes a').count(), 0);
  assert.equal(downloads.length, 0);

  // Record on, then play again: the take is the second play alone, from its welcome screen.
  await page.click('#record');
  const shown = await page.evaluate(() => window.kavraTest.screenCount());
  await page.click('#again');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'),
                      {first: shown});
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'), {first: shown});
  await page.keyboard.down('KeyY');
  await page.waitForTimeout(150);
  await page.keyboard.up('KeyY');
  await page.keyboard.press('F3');
  await page.waitForFunction(() => !window.kavraTest.playing(), null, {timeout: 20000});
  const files = await takeFiles(page, downloads);
  await context.close();
  const lines = files.txt.toString('utf8').split('\n').filter((line) => /^press /.test(line));
  assert.deepEqual(lines, ['press space', 'press y', 'press f3']);
  assertHeadlessRender(files);
});
