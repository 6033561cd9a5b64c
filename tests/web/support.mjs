// Shared parts of the web page's tests: the page served by script/serve_web.py, Debian's
// Chromium driven by playwright-core (no browser is ever downloaded), the real kavra
// binary replaying the page's own input headless, and readers of transcripts and screen
// dumps.

import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {createInterface} from 'node:readline';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';
import {gunzipSync} from 'node:zlib';

import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const pageFolder = process.env.KAVRA_WEB_PAGE || path.join(root, 'build/web');
export const kavraBinary = process.env.KAVRA_BINARY || path.join(root, 'build/release/kavra');
const chromiumPath = process.env.KAVRA_CHROMIUM || '/usr/bin/chromium';

// The page's server on 127.0.0.1 (a free port unless `port`), serving `folder`; resolves to
// {origin, port, stop}, stop resolving once the server has ended.
export async function servePage({folder = pageFolder, port = 0} = {}) {
  const server = spawn('python3', [path.join(root, 'script/serve_web.py'), folder, String(port)],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  const ended = new Promise((resolve) => server.once('exit', resolve));
  const lines = createInterface({input: server.stdout});
  const address = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`the page's server ended (${code})`)));
  });
  return {
    origin: new URL(address).origin,
    port: Number(new URL(address).port),
    stop: () => {
      server.kill();
      return ended;
    },
  };
}

// The files of the page built in `folder` and their SHA-256, with the build's version, as
// its service worker keeps them: {version, files: {name: hash}}.
export function builtFiles(folder) {
  const worker = readFileSync(path.join(folder, 'service-worker.js'), 'utf8');
  return JSON.parse(/^const kBuild = (\{[\s\S]*?\n\});$/m.exec(worker)[1]);
}

// Chromium headless, only loopback reachable; sound allowed without a gesture unless
// `gestureForSound`. With `profile` (a folder), a browser of that user profile, not an
// incognito one, as its only context.
export async function launchBrowser({gestureForSound = false, profile} = {}) {
  const args = ['--no-proxy-server', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
  if (!gestureForSound) args.push('--autoplay-policy=no-user-gesture-required');
  const options = {executablePath: chromiumPath, args};
  return profile ? chromium.launchPersistentContext(profile, options) : chromium.launch(options);
}

// For a test file: the page's server and a browser, started before its tests and stopped
// after them. The object returned has their `origin` and `browser` once started.
export function servedToBrowser() {
  const served = {origin: null, browser: null};
  let server;
  before(async () => {
    server = await servePage();
    served.origin = server.origin;
    served.browser = await launchBrowser();
  });
  after(async () => {
    await served.browser?.close();
    server?.stop();
  });
  return served;
}

// A new browser context for the organ, 1280x832 (the canvas 1280x804: the picture at twice
// its size) unless `device` says otherwise (a phone's viewport, touch), every request to
// another origin refused and counted in `foreign`. `initScript` runs in its pages before
// their own scripts (a stand-in device, say).
export async function organContext(browser, origin, {initScript, device = {}} = {}) {
  const context = await browser.newContext({viewport: {width: 1280, height: 832},
                                            deviceScaleFactor: 1, ...device});
  if (initScript) await context.addInitScript(initScript);
  const foreign = [];
  await context.route('**/*', (route) => {
    if (new URL(route.request().url()).origin === origin) return route.continue();
    foreign.push(route.request().url());
    return route.abort();
  });
  return {context, foreign};
}

// A new page in `context` at `url` (the organ in test mode), once it has drawn its first
// frame; its errors are gathered in `errors`.
export async function openOrganPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.kavraTest && window.kavraTest.screenCount() > 0);
  return {page, errors};
}

// A new page of the organ in test mode, in a context of its own (organContext).
export async function openOrgan(browser, origin, query = '', {initScript, device} = {}) {
  const {context, foreign} = await organContext(browser, origin, {initScript, device});
  const {page, errors} = await openOrganPage(context, `${origin}/?test${query}`);
  return {context, page, foreign, errors};
}

// Where the picture's cell points lie on the page: a function of a column and a row from 1,
// with fractions (6.5, 17.5 is the middle of the lowest C's lower part, as the organ's
// keyboard hit reads them), giving CSS pixels. The picture sits on the canvas as the organ
// lays it out (PictureLayout::fit): scaled by the largest whole factor that fits, then into
// the largest rectangle of its aspect, never smaller, centred.
export async function pictureOnPage(page) {
  const {box, width, height} = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const {left, top, width, height} = canvas.getBoundingClientRect();
    return {box: {left, top, width, height}, width: canvas.width, height: canvas.height};
  });
  const scale = Math.max(1, Math.min(Math.floor(width / 640), Math.floor(height / 400)));
  let [shownWidth, shownHeight] = width * 400 <= height * 640
      ? [width, Math.floor(width * 400 / 640)] : [Math.floor(height * 640 / 400), height];
  shownWidth = Math.max(shownWidth, 640 * scale);
  shownHeight = Math.max(shownHeight, 400 * scale);
  const left = Math.trunc((width - shownWidth) / 2);
  const top = Math.trunc((height - shownHeight) / 2);
  return (column, row) => ({
    x: box.left + (left + (column - 1) * shownWidth / 80) * box.width / width,
    y: box.top + (top + (row - 1) * shownHeight / 25) * box.height / height,
  });
}

// The 61 keys of the organ keyboard a play screen's dump shows, from the lowest C up: the
// middle of what a finger hits (a white key's lower part, a black key's cell), and the key
// that plays its note as a script names it (`press rshift` first for a black key).
const kWhiteKeyNames = [...'zxcvbnmasdfghjqwertyu1234567890-=\\', 'f1', 'f2'];
export function drawnKeys(dump) {
  const character = (row, column) => dump.characters[row - 1].substr((column - 1) * 2, 2);
  const keys = [];
  for (let column = 6; column <= 76; ++column) {
    const white = (column - 6) / 2;
    if (character(15, column) === 'DB' && character(17, column) === 'DB') {
      keys.push({column: column + 0.75, row: 18, black: false, name: kWhiteKeyNames[white]});
    } else if (character(15, column) === '20' && column < 76) {
      keys.push({column: column + 0.5, row: 16, black: true,
                 name: kWhiteKeyNames[Math.floor(white)]});
    }
  }
  return keys;
}

// Holds each step's keys for `hold_ms`, then lets them go, the last key first, and waits
// `gap_ms`.
export async function playKeys(page, steps, hold_ms = 60, gap_ms = 60) {
  for (const keys of steps) {
    for (const key of keys) await page.keyboard.down(key);
    await page.waitForTimeout(hold_ms);
    for (const key of [...keys].reverse()) await page.keyboard.up(key);
    await page.waitForTimeout(gap_ms);
  }
}

// Waits until the page has drawn a frame (its `first` or a later one) whose dump satisfies
// `predicate` (run in the test); returns that dump.
export async function waitForScreen(page, predicate, {first = 0, timeout_ms = 10000} = {}) {
  const deadline = Date.now() + timeout_ms;
  let seen = first;
  for (;;) {
    const dumps = await page.evaluate((first) => window.kavraTest.screens(first), seen);
    seen += dumps.length;
    const found = dumps.find((dump) => predicate(parseDump(dump)));
    if (found) return parseDump(found);
    if (Date.now() > deadline) throw new Error('the page never showed the screen waited for');
    await page.waitForTimeout(20);
  }
}

// Waits until the take's script, which the page writes as its input reaches the organ,
// matches `pattern`: the input it names has been applied.
export async function waitForScript(page, pattern, {timeout_ms = 10000} = {}) {
  await page.waitForFunction(
      ([source, flags]) => new RegExp(source, flags).test(window.kavraTest.script()),
      [pattern.source, pattern.flags], {timeout: timeout_ms});
}

export async function pageScreens(page) {
  return (await page.evaluate(() => window.kavraTest.screens(0))).map(parseDump);
}

// A screen dump's parts: time, glyph rows, attribute rows, character rows, palette.
export function parseDump(text) {
  const lines = text.split('\n');
  const at = lines.findIndex((line) => line.startsWith('screen '));
  return {
    time: Number(lines[at].split(' ')[1]),
    glyphs: lines.slice(at + 1, at + 26),
    attributes: lines.slice(at + 26, at + 51),
    characters: lines.slice(at + 51, at + 76),
    palette: lines[at + 76],
  };
}

// The cells (row, column from 1) where two dumps differ in glyph or attribute.
export function differingCells(a, b) {
  const cells = [];
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const sameCharacter = a.characters[row].substr(column * 2, 2) ===
                            b.characters[row].substr(column * 2, 2);
      const sameAttribute = a.attributes[row].substr(column * 2, 2) ===
                            b.attributes[row].substr(column * 2, 2);
      if (!sameCharacter || !sameAttribute) cells.push([row + 1, column + 1]);
    }
  }
  if (a.palette !== b.palette) cells.push(['palette']);
  return cells;
}

// Every screen dump of a transcript, parsed.
export function transcriptScreens(transcript) {
  const dumps = [];
  const lines = transcript.split('\n');
  for (let i = 0; i < lines.length; ++i) {
    if (lines[i].startsWith('screen ')) dumps.push(parseDump(lines.slice(i, i + 77).join('\n')));
  }
  return dumps;
}

// The event lines of a transcript (screen dumps left out): {time, what, rest}.
export function transcriptEvents(transcript) {
  const events = [];
  for (const line of transcript.split('\n')) {
    const match = /^(\d+\.\d{3}) (\S+) ?(.*)$/.exec(line);
    if (match) events.push({time: Number(match[1]), what: match[2], rest: match[3]});
  }
  return events;
}

// The script's actions with their times: [{time, line}], waits folded in.
export function scriptActions(script) {
  const actions = [];
  let time = 0;
  for (const line of script.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'wait') {
      time += Number(words[1]);
    } else if (['press', 'release', 'repeat', 'mouse', 'down', 'up', 'rdown', 'rup']
                   .includes(words[0])) {
      actions.push({time, line: line.trim()});
    }
  }
  return actions;
}

// The script's length: all its waits.
export function scriptDuration(script) {
  return script.split('\n').reduce((total, line) => {
    const words = line.trim().split(/\s+/);
    return words[0] === 'wait' ? total + Number(words[1]) : total;
  }, 0);
}

// `script` with a "screen" line at each of `times` (seconds, ascending), its waits split.
export function withScreens(script, times) {
  const out = [];
  let time = 0;
  let next = 0;
  for (const line of script.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] !== 'wait') {
      out.push(line);
      continue;
    }
    let left = Number(words[1]);
    while (next < times.length && times[next] <= time + left) {
      const step = Math.max(0, times[next] - time);
      out.push(`wait ${step.toFixed(6)}`, 'screen');
      time += step;
      left -= step;
      ++next;
    }
    out.push(`wait ${Math.max(0, left).toFixed(6)}`);
    time += left;
  }
  for (; next < times.length; ++next) {
    out.push(`wait ${Math.max(0, times[next] - time).toFixed(6)}`, 'screen');
    time = Math.max(time, times[next]);
  }
  return out.join('\n') + '\n';
}

// The real binary on `script`, headless, with `options` of its own; its transcript.
export function replay(script, options = []) {
  const folder = mkdtempSync(path.join(tmpdir(), 'kavra-web-'));
  try {
    const file = path.join(folder, 'take.txt');
    writeFileSync(file, script);
    const run = spawnSync(kavraBinary, ['--script', file, ...options],
                          {encoding: 'utf8', maxBuffer: 1 << 28});
    if (run.error) throw run.error;
    return run.stdout;
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// The page's dump shown at time `time`: the last frame drawn at or before it.
export function shownAt(dumps, time) {
  let shown = null;
  for (const dump of dumps) {
    if (dump.time <= time) shown = dump;
  }
  return shown;
}

// The word "Welcome" of the welcome screen `dump` as the canvas shows it, the picture at twice
// its size with `top` rows of black above it: the canvas box it takes, and a check of that
// box's RGBA pixels against the console font's glyph rows in the dump's palette colours.
export function welcomeWordOnCanvas(dump, top = 2) {
  const font = consoleFont('FullGreek-VGA16.psf.gz');
  const palette = dump.palette.split(' ').slice(1).map(Number);
  const rgb = (value) => [2, 1, 0].map(
      (bit) => ((value >> bit) & 1) * 0xAA + ((value >> (bit + 3)) & 1) * 0x55);
  const word = 'Welcome';
  const row = dump.glyphs.findIndex((line) => line.includes(word)) + 1;
  const start = Array.from(dump.glyphs[row - 1]).indexOf('W');  // "|" is column 0
  const width = 16 * word.length;
  return {
    x: (start - 1) * 16, y: top + (row - 1) * 32, width, height: 32,
    assertDrawn(pixels) {
      for (let column = start; column < start + word.length; ++column) {
        const character = Array.from(dump.glyphs[row - 1])[column];
        const attribute = parseInt(dump.attributes[row - 1].substr((column - 1) * 2, 2), 16);
        const foreground = rgb(palette[attribute & 15]);
        const background = rgb(palette[(attribute >> 4) & 7]);
        const rows = glyphRows(font, character);
        for (let y = 0; y < 32; ++y) {
          for (let x = 0; x < 16; ++x) {
            const lit = (rows[y >> 1] & (0x80 >> (x >> 1))) !== 0;
            const at = (y * width + (column - start) * 16 + x) * 4;
            assert.deepEqual(pixels.slice(at, at + 3), lit ? foreground : background,
                             `'${character}' pixel ${x >> 1},${y >> 1}`);
          }
        }
      }
    },
  };
}

// The glyph rows (16 bytes, bit 7 leftmost) of the character `character` in a PSF console
// font file, through its Unicode table.
export function glyphRows(fontPath, character) {
  const bytes = gunzipSync(readFileSync(fontPath));
  let glyphs = 0, height = 0, rowBytes = 0, start = 0, table = -1, count = 0, psf2 = false;
  if (bytes[0] === 0x36 && bytes[1] === 0x04) {
    count = bytes[2] & 1 ? 512 : 256;
    height = bytes[3];
    rowBytes = 1;
    start = 4;
    glyphs = count;
    if (bytes[2] & 2) table = start + count * height;
  } else {
    psf2 = true;
    start = bytes.readUInt32LE(8);
    const flags = bytes.readUInt32LE(12);
    count = bytes.readUInt32LE(16);
    const size = bytes.readUInt32LE(20);
    height = bytes.readUInt32LE(24);
    rowBytes = Math.ceil(bytes.readUInt32LE(28) / 8);
    glyphs = count;
    if (flags & 1) table = start + count * size;
  }
  const wanted = character.codePointAt(0);
  let index = -1;
  if (table >= 0) {
    let at = table;
    for (let glyph = 0; glyph < glyphs && index < 0; ++glyph) {
      if (psf2) {
        // UTF-8 code points up to 0xFF, sequences after 0xFE.
        let inSequence = false;
        while (at < bytes.length && bytes[at] !== 0xFF) {
          if (bytes[at] === 0xFE) {
            inSequence = true;
            ++at;
            continue;
          }
          const decoded = Buffer.from(bytes.subarray(at, at + 4)).toString('utf8').codePointAt(0);
          const length = decoded < 0x80 ? 1 : decoded < 0x800 ? 2 : decoded < 0x10000 ? 3 : 4;
          if (!inSequence && decoded === wanted) index = glyph;
          at += length;
        }
        ++at;
      } else {
        while (at + 1 < bytes.length) {
          const value = bytes.readUInt16LE(at);
          at += 2;
          if (value === 0xFFFF) break;
          if (value === wanted) index = glyph;
        }
      }
    }
  }
  if (index < 0) index = wanted;
  const rows = [];
  for (let y = 0; y < height; ++y) rows.push(bytes[start + (index * height + y) * rowBytes]);
  return rows;
}

export function consoleFont(name) {
  for (const folder of ['/usr/share/consolefonts', '/usr/share/kbd/consolefonts']) {
    try {
      readFileSync(path.join(folder, name));
      return path.join(folder, name);
    } catch {
      // not in this folder
    }
  }
  throw new Error(`no console font ${name}`);
}

// ----- Judgments shared by the tests of every engine -----

// The timer's input clock and its ticks of the time of day (about 18.2 a second).
export const kTimerHz = 1193180;
export const kTickSeconds = 65536 / kTimerHz;

// The pitch of a stretch of samples, from its rising zero crossings.
export function pitchOf(samples, rate_hz) {
  const crossings = [];
  for (let i = 1; i < samples.length; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  assert.ok(crossings.length > 100, `the sound was silent (${crossings.length} crossings)`);
  return (crossings.length - 1) * rate_hz / (crossings[crossings.length - 1] - crossings[0]);
}

// The replay's screens at `times` against what the page showed then, cell by cell.
export function assertScreensMatch(script, pageDumps, times) {
  const replayed = transcriptScreens(replay(withScreens(script, times)));
  assert.equal(replayed.length, times.length);
  times.forEach((time, i) => {
    const shown = shownAt(pageDumps, time);
    assert.ok(shown, `the page showed nothing by ${time}`);
    assert.deepEqual(differingCells(shown, replayed[i]), [], `cells differ at ${time} s`);
  });
}

// The page's music strings and speaker changes against the replay's: the same in the same
// order, each after as many inputs as in the replay, and those the clock caused (no input
// in the tick before) in the same tick of the time of day. Returns the page's plays.
export function assertSameMusic(script, pageTranscript, replayTranscript) {
  const inputs = scriptActions(script).map((action) => action.time);
  const [, hours, minutes, seconds] = /^clock (\d+):(\d+):([\d.]+)$/m.exec(script).map(Number);
  const startSeconds = hours * 3600 + minutes * 60 + seconds;
  // A change the clock causes comes just after a tick, which the millisecond a transcript
  // prints may put just before it.
  const tick = (time) => Math.floor((startSeconds + time + 0.0005) / kTickSeconds);
  const music = (transcript) => transcriptEvents(transcript).filter(
      (e) => ['play', 'tone', 'silent'].includes(e.what));
  const live = music(pageTranscript);
  const replayed = music(replayTranscript);
  const describe = (events) => events.map((e) => `${e.what} ${e.rest}`);
  assert.deepEqual(describe(live), describe(replayed));
  // Transcript times are rounded to the millisecond; inputs are to the microsecond.
  const inputsBefore = (time) => inputs.filter((at) => at <= time + 0.0005).length;
  live.forEach((event, i) => {
    const twin = replayed[i];
    const what = `${event.what} ${event.rest} at ${event.time} s (replay: ${twin.time} s)`;
    assert.equal(inputsBefore(event.time), inputsBefore(twin.time), `${what}: other inputs`);
    const lastInput = Math.max(-1, ...inputs.filter((at) => at <= twin.time + 0.0005));
    if (twin.time - lastInput > kTickSeconds) {
      assert.equal(tick(event.time), tick(twin.time), `${what}: another tick`);
    }
  });
  return live.filter((e) => e.what === 'play');
}
