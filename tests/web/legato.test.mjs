// Legato play on the web page, its sound tapped behind the organ's worklet: every silence
// between two sounds the page makes is one the headless render of the page's own take
// (`kavra --script take --wav`) has too. A change of note that reached the worklet in
// pieces, a render between them, was heard as a gap of several milliseconds.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {kavraBinary, openOrgan, servedToBrowser, waitForScreen} from './support.mjs';

const served = servedToBrowser();
const kNotes = 900;
const kStep_ms = 100;
const kRate_hz = 48000;
// A gap: at least a millisecond of silence with sound on both sides.
const kGapFrames = 48;
const kQuiet = 1e-4;

// Runs in the page before its scripts: every kavra-voice node also feeds a tap of the
// test's own, which reports each gap in what the node puts out, by context frame.
function gapTap(gapFrames, quiet) {
  const source = `
    class GapTap extends AudioWorkletProcessor {
      constructor() { super(); this.sounded = false; this.quietSince = -1; }
      process(inputs) {
        const channel = inputs[0] && inputs[0][0];
        if (!channel) return true;
        for (let i = 0; i < channel.length; ++i) {
          const frame = currentFrame + i;
          if (Math.abs(channel[i]) < ${quiet}) {
            if (this.quietSince < 0) this.quietSince = frame;
            continue;
          }
          if (this.sounded && this.quietSince >= 0 && frame - this.quietSince >= ${gapFrames}) {
            this.port.postMessage([this.quietSince, frame - this.quietSince]);
          }
          this.sounded = true;
          this.quietSince = -1;
        }
        return true;
      }
    }
    registerProcessor('gap-tap', GapTap);`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  window.tappedGaps = [];
  const PageNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends PageNode {
    constructor(context, name, options) {
      super(context, name, options);
      if (name !== 'kavra-voice') return;
      context.audioWorklet.addModule(url).then(() => {
        const tap = new PageNode(context, 'gap-tap', {numberOfOutputs: 1});
        tap.port.onmessage = (event) => window.tappedGaps.push(event.data);
        const mute = context.createGain();
        mute.gain.value = 0;
        this.connect(tap);
        tap.connect(mute);
        mute.connect(context.destination);
        window.gapTapReady = true;
      });
    }
  };
}

// The gaps of a 16-bit mono WAV file's samples, as [first frame, frames].
function wavGaps(bytes) {
  let at = 12;
  while (bytes.toString('latin1', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
  const samples = new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8,
                                                    bytes.byteOffset + bytes.length));
  const gaps = [];
  let sounded = false;
  let quietSince = -1;
  samples.forEach((sample, frame) => {
    if (Math.abs(sample / 32768) < kQuiet) {
      if (quietSince < 0) quietSince = frame;
      return;
    }
    if (sounded && quietSince >= 0 && frame - quietSince >= kGapFrames) {
      gaps.push([quietSince, frame - quietSince]);
    }
    sounded = true;
    quietSince = -1;
  });
  return gaps;
}

test(`${kNotes} legato notes, one every ${kStep_ms} ms, have no gap the headless render lacks`,
     {timeout: 240000}, async () => {
  const {context, page, errors} = await openOrgan(
      served.browser, served.origin, '', {initScript: `(${gapTap})(${kGapFrames}, ${kQuiet})`});
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
  await page.waitForFunction(() => window.gapTapReady === true);
  await page.keyboard.press('Space');
  await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
  // Each key goes down before the one before it comes up.
  const keys = ['KeyY', 'KeyU'];
  await page.keyboard.down(keys[0]);
  for (let i = 1; i < kNotes; ++i) {
    await page.waitForTimeout(kStep_ms);
    await page.keyboard.down(keys[i % 2]);
    await page.keyboard.up(keys[(i + 1) % 2]);
  }
  await page.waitForTimeout(kStep_ms);
  await page.keyboard.up(keys[(kNotes + 1) % 2]);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => /release [yu]\n(.*\n)*release space\n$/.test(
      window.kavraTest.script()));
  await page.waitForTimeout(300);
  const script = await page.evaluate(() => window.kavraTest.script());
  const heard = await page.evaluate(() => window.tappedGaps);
  await context.close();

  const folder = mkdtempSync(path.join(tmpdir(), 'kavra-web-legato-'));
  try {
    writeFileSync(path.join(folder, 'take.txt'), script);
    const wav = path.join(folder, 'take.wav');
    const run = spawnSync(kavraBinary, ['--script', path.join(folder, 'take.txt'), '--wav', wav],
                          {encoding: 'utf8'});
    assert.equal(run.status, 0, run.stderr);
    const rendered = wavGaps(readFileSync(wav));
    const presses = script.split('\n').filter((line) => /^press [yu]$/.test(line)).length;
    assert.equal(presses, kNotes);
    const ms = ([, frames]) => `${(frames * 1000 / kRate_hz).toFixed(1)} ms`;
    assert.equal(heard.length, rendered.length,
                 `the page's gaps: ${heard.map(ms).join(', ')}; the render's: ` +
                 `${rendered.map(ms).join(', ')}`);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
  assert.deepEqual(errors, []);
});
