// The web page's figures, measured in Debian's Chromium (headless) on the page served from
// build/web/ over 127.0.0.1, printed as markdown table rows beside their goals:
//  - key to sound: from a key event's timeStamp to the first non-silent frame the page
//    puts out, both on the audio context's own clock (getOutputTimestamp), for many notes;
//    touch to sound the same, from a finger's pointerdown on a key of the drawn keyboard, on
//    a phone's viewport with Chromium's emulated touch;
//    the same in Firefox ESR and in WebKitGTK (tests/web/engines/), playing into a private
//    PulseAudio null sink, with the probes put into the page by the page's server;
//  - idle: the renderer process's CPU time on the welcome screen over a minute, with the
//    sound waiting for a gesture and with it running, and the renderer, GPU and audio
//    processes' against a bare page's with a canvas, an audio context and a silent worklet;
//  - size: every file of the page (manifest, icons and service worker included), gzipped;
//  - first frame: from the page's load event to the first picture drawn on the canvas.
// Run by hand (after building build/web/ and `npm ci` in tests/web) or by script/bench:
//   node bench/web_page_bench.mjs [notes] [idle_seconds] [loads]
// Nothing here is a test: it only measures.

import {spawnSync} from 'node:child_process';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import path from 'node:path';
import {gzipSync} from 'node:zlib';

import {engines} from '../tests/web/engines/engines.mjs';
import {kViewport} from '../tests/web/engines/organ.mjs';
import {startSoundServer} from '../tests/web/engines/sound.mjs';
import {eventually} from '../tests/web/engines/wait.mjs';
import {
  builtFiles, launchBrowser, pageFolder, pictureOnPage, servePage,
} from '../tests/web/support.mjs';

const notes = Number(process.argv[2] || 200);
const idleSeconds = Number(process.argv[3] || 60);
const loads = Number(process.argv[4] || 20);
const kRenderQuantum = 128;

// Runs in the page before its scripts: keeps the page's audio context, taps the organ's
// worklet output for the frames where sound starts, and notes the key events' stamps and
// the first picture drawn on the canvas. The page itself is not changed.
// Without `tap` (the idle figures), only the context and the first picture are kept.
function benchProbes(tap = true) {
  const probe = {keys: [], onsets: [], firstDraw: null, context: null};
  window.benchProbe = probe;
  const tapSource = `
    class BenchTap extends AudioWorkletProcessor {
      constructor() { super(); this.sounding = false; }
      process(inputs) {
        const channel = inputs[0] && inputs[0][0];
        if (!channel) return true;
        let first = -1;
        let loud = false;
        for (let i = 0; i < channel.length; ++i) {
          if (Math.abs(channel[i]) > 1e-3) { loud = true; if (first < 0) first = i; }
        }
        if (loud && !this.sounding) this.port.postMessage(currentFrame + first);
        // Silence is a whole quantum without sound.
        this.sounding = loud;
        return true;
      }
    }
    registerProcessor('bench-tap', BenchTap);`;
  const tapUrl = URL.createObjectURL(new Blob([tapSource], {type: 'text/javascript'}));
  const PageContext = window.AudioContext;
  window.AudioContext = class extends PageContext {
    constructor(...args) {
      super(...args);
      probe.context = this;
      if (tap) this.benchTapReady = this.audioWorklet.addModule(tapUrl);
    }
  };
  const connect = AudioNode.prototype.connect;
  // The organ's worklet node, tapped at its first connection (to the page's volume).
  AudioNode.prototype.connect = function(target, ...rest) {
    const result = connect.call(this, target, ...rest);
    const context = this.context;
    if (this instanceof AudioWorkletNode && !this.benchTapped && context.benchTapReady) {
      this.benchTapped = true;
      context.benchTapReady.then(() => {
        const tap = new AudioWorkletNode(context, 'bench-tap', {numberOfOutputs: 1});
        tap.port.onmessage = (event) => probe.onsets.push(event.data / context.sampleRate);
        const mute = context.createGain();
        mute.gain.value = 0;
        connect.call(this, tap);
        connect.call(tap, mute);
        connect.call(mute, context.destination);
      });
    }
    return result;
  };
  const stamp = (event) => {
    const context = probe.context;
    if (!context || event.repeat) return;
    // The key event's time on the context's clock, through the output's time stamp.
    const stamp = context.getOutputTimestamp();
    probe.keys.push({
      code: event.code,
      contextTime: stamp.contextTime + (event.timeStamp - stamp.performanceTime) / 1000,
      // The same through the frame being rendered now: the time stamp of Firefox pairs
      // currentTime with the present (both less outputLatency), and WebKitGTK's
      // performanceTime runs at twice the clock's rate.
      renderTime: context.currentTime + (event.timeStamp - performance.now()) / 1000,
    });
  };
  window.addEventListener('keydown', stamp, true);
  // A finger on the canvas, as the key 'touch'.
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') stamp({code: 'touch', timeStamp: event.timeStamp});
  }, true);
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function(...args) {
    if (probe.firstDraw === null && this.canvas.id === 'screen') probe.firstDraw = performance.now();
    return drawImage.apply(this, args);
  };
}

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

async function openPage(browser, origin, device = {viewport: {width: 1280, height: 832}}) {
  const context = await browser.newContext(device);
  await context.addInitScript(benchProbes);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  return {context, page};
}

// The page's server for the engines without an init script of their own: build/web/ on
// 127.0.0.1, the probes put into index.html's head, before the page's scripts. Resolves to
// {origin, stop}.
function serveProbedPage() {
  const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                 '.wasm': 'application/wasm'};
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname.slice(1) || 'index.html';
    let body;
    try {
      body = readFileSync(path.join(pageFolder, path.basename(name)));
    } catch {
      response.writeHead(404).end();
      return;
    }
    if (name === 'index.html') {
      body = body.toString('utf8').replace('<head>',
                                           `$&\n<script>(${benchProbes})();</script>`);
    }
    response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                             'Cache-Control': 'no-cache'});
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    origin: `http://127.0.0.1:${server.address().port}`,
    stop: () => new Promise((done) => server.close(done)),
  })));
}

// The keys the notes are played on, in turn.
const kNoteKeys = ['KeyY', 'KeyU', 'KeyQ', 'KeyZ', 'KeyA', 'Digit2'];

// Key to sound on a page opened with the probes: `page` has evaluate(fn, arg),
// keyDown(code) and keyUp(code). `pause(ms)` lets the page run between notes. Each note
// goes down by `strike(i)` and up by `lift(i)`: by default the key kNoteKeys[i % 6].
async function measureKeyToSound(page, pause, {
  strike = (i) => page.keyDown(kNoteKeys[i % kNoteKeys.length]),
  lift = (i) => page.keyUp(kNoteKeys[i % kNoteKeys.length]),
} = {}) {
  await eventually(() => page.evaluate(() => window.benchProbe.firstDraw !== null), 'a frame');
  await pause(500);
  // The welcome screen gives way to play, and the sound starts with that key.
  await page.keyDown('Space');
  await page.keyUp('Space');
  await eventually(() => page.evaluate(() => window.benchProbe.context?.state === 'running'),
                   'the sound');
  await pause(1500);
  const latencies = [];
  const rendered = [];
  for (let i = 0; i < notes; ++i) {
    const before = await page.evaluate(() => window.benchProbe.onsets.length);
    await strike(i);
    await eventually(() => page.evaluate((count) => window.benchProbe.onsets.length > count, before),
                     'the note\'s sound', 5000);
    await lift(i);
    // Space stops the note; the next starts from silence. A pause of a random length keeps
    // the keys from falling in step with the render quanta.
    await page.keyDown('Space');
    await page.keyUp('Space');
    await pause(60 + Math.random() * 40);
    const {key, onset} = await page.evaluate(() => {
      const probe = window.benchProbe;
      const notesPressed = probe.keys.filter((k) => k.code !== 'Space');
      return {key: notesPressed[notesPressed.length - 1], onset: probe.onsets[probe.onsets.length - 1]};
    });
    latencies.push((onset - key.contextTime) * 1000);
    rendered.push((onset - key.renderTime) * 1000);
  }
  const facts = await page.evaluate(() => ({
    sampleRate: window.benchProbe.context.sampleRate,
    baseLatency: window.benchProbe.context.baseLatency ?? 0,
    outputLatency: window.benchProbe.context.outputLatency ?? 0,
  }));
  return {latencies, rendered, facts};
}

const ms = (value) => `${value.toFixed(2)} ms`;
// The goal counts up to the frame handed to the system's audio (the context's render
// quantum and its baseLatency); the output device's own outputLatency comes after it.
const goalMs = (facts) => (kRenderQuantum / facts.sampleRate + facts.baseLatency) * 1000 + 1;

// The key-to-sound row of every engine: the key put on the context's clock through the
// frame being rendered when it came.
function renderedRow({rendered, facts}, engine) {
  return `| web page key-to-sound latency in ${engine}, to the system's audio, the key placed by currentTime (${facts.sampleRate} Hz, baseLatency ${ms(facts.baseLatency * 1000)}, outputLatency ${ms(facts.outputLatency * 1000)}): median / 99th percentile (${notes} notes) | ${ms(percentile(rendered, 0.5))} / ${ms(percentile(rendered, 0.99))} | < ${ms(goalMs(facts))} |`;
}

// Chromium's key-to-sound rows (or another `what`'s), the key placed by getOutputTimestamp().
function keyToSoundRows({latencies, facts}, what = 'web page key-to-sound latency') {
  const goal_ms = goalMs(facts);
  const output_ms = facts.outputLatency * 1000;
  const handed = latencies.map((latency) => latency - output_ms);
  return [
    `| ${what}, heard (${facts.sampleRate} Hz, baseLatency ${ms(facts.baseLatency * 1000)}, outputLatency ${ms(output_ms)}): median / 99th percentile | ${ms(percentile(latencies, 0.5))} / ${ms(percentile(latencies, 0.99))} | |`,
    `| ${what}, to the system's audio (heard less outputLatency): median | ${ms(percentile(handed, 0.5))} | |`,
    `| ${what}, to the system's audio: 99th percentile (${notes} notes) | ${ms(percentile(handed, 0.99))} | < ${ms(goal_ms)} (128 frames + baseLatency + 1 ms) |`,
  ];
}

async function keyToSound(browser, origin) {
  const {context, page} = await openPage(browser, origin);
  const measured = await measureKeyToSound({
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    keyDown: (code) => page.keyboard.down(code),
    keyUp: (code) => page.keyboard.up(code),
  }, (ms) => page.waitForTimeout(ms));
  await context.close();
  return [...keyToSoundRows(measured), renderedRow(measured, `Chromium ${browser.version()}`)];
}

// Touch to sound in Chromium: a phone held sideways (844x390 at three pixels to one, touch
// emulated), a finger on the same notes' white keys, each in the middle of its lower part.
async function touchToSound(browser, origin) {
  const {context, page} = await openPage(browser, origin, {
    viewport: {width: 844, height: 390}, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
  });
  const cdp = await context.newCDPSession(page);
  let at = null;  // once the page is laid out
  const touch = async (type, i) => {
    at ??= await pictureOnPage(page);
    const column = 6 + 2 * kNoteWhiteKeys[i % kNoteWhiteKeys.length] + 0.75;
    await cdp.send('Input.dispatchTouchEvent', {type, touchPoints: [{id: 1, ...at(column, 18)}]});
  };
  const measured = await measureKeyToSound({
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    keyDown: (code) => page.keyboard.down(code),
    keyUp: (code) => page.keyboard.up(code),
  }, (ms) => page.waitForTimeout(ms), {
    strike: (i) => touch('touchStart', i),
    lift: (i) => touch('touchEnd', i),
  });
  await context.close();
  return keyToSoundRows(measured, 'web page touch-to-sound latency, emulated touch');
}
// The white keys of kNoteKeys' notes, counted from the lowest C: o2a, o2b, o2c, o0c, o1c, o3d.
const kNoteWhiteKeys = [19, 20, 14, 0, 7, 22];

// Key to sound in Firefox and in WebKit, each with its private sound server.
async function keyToSoundInEngines() {
  const rows = [];
  const server = await serveProbedPage();
  try {
    for (const {name, launch, program} of engines) {
      if (!existsSync(program)) {
        rows.push(`| web page key-to-sound latency in ${name} | skipped: ${program} is not installed | |`);
        continue;
      }
      const sound = await startSoundServer();
      let engine = null;
      try {
        engine = await launch({sound});
        const page = await engine.open(`${server.origin}/`, kViewport);
        const measured = await measureKeyToSound(
            page, (ms) => new Promise((resolve) => setTimeout(resolve, ms)));
        rows.push(renderedRow(measured, engine.version));
      } finally {
        await engine?.close();
        await sound.stop();
      }
    }
  } finally {
    await server.stop();
  }
  return rows;
}

// The renderer process's CPU seconds, from the browser's process list.
async function rendererCpuSeconds(cdp) {
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
}

// The CPU seconds of this process's Chromium renderer, GPU and audio service processes,
// from /proc (user and system time).
const kClockTicks_hz = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout) || 100;
function chromiumCpuSeconds() {
  const processes = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // The fields after the command's closing parenthesis, from the state (field 3) on.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      processes.set(Number(name), {parent: Number(fields[1]), cmdline,
                                   ticks: Number(fields[11]) + Number(fields[12])});
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at > 1; at = processes.get(at)?.parent ?? 0) {
      if (at === process.pid) return true;
    }
    return false;
  };
  let ticks = 0;
  for (const [pid, {cmdline, ticks: used}] of processes) {
    const counted = /--type=(renderer|gpu-process)/.test(cmdline) ||
                    (/--type=utility/.test(cmdline) && /audio\.mojom/.test(cmdline));
    if (counted && ours(pid)) ticks += used;
  }
  return ticks / kClockTicks_hz;
}

// For scale: a page with only a canvas, an audio context and one worklet node writing
// silence to it, served beside the page (its worklet from a blob).
const kBarePage = `<!doctype html><html><body style="margin:0;background:#000">
<canvas id="c" style="display:block;width:100vw;height:calc(100vh - 28px)"></canvas>
<script>
  const canvas = document.getElementById('c');
  canvas.width = canvas.clientWidth;
  canvas.height = canvas.clientHeight;
  canvas.getContext('2d').fillRect(0, 0, canvas.width, canvas.height);
  const source = "registerProcessor('silence', class extends AudioWorkletProcessor {" +
                 " process(inputs, outputs) { outputs[0][0].fill(0); return true; } });";
  const audio = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
  audio.audioWorklet.addModule(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})))
      .then(() => {
        new AudioWorkletNode(audio, 'silence', {numberOfInputs: 0, outputChannelCount: [1]})
            .connect(audio.destination);
        window.bareReady = true;
      });
</script></body></html>`;

// The CPU a page costs at rest over idleSeconds: the renderer's alone, and the renderer's,
// the GPU process's and the audio service's together; with the audio context's state.
async function idleCost(gestureForSound, origin, bare) {
  const browser = await launchBrowser({gestureForSound});
  try {
    const cdp = await browser.newBrowserCDPSession();
    const context = await browser.newContext({viewport: {width: 1280, height: 832}});
    await context.addInitScript(benchProbes, false);
    await context.route(`${origin}/bare.html`, (route) => route.fulfill({
      contentType: 'text/html', body: kBarePage}));
    const page = await context.newPage();
    await page.goto(bare ? `${origin}/bare.html` : `${origin}/`);
    await page.waitForFunction(bare ? () => window.bareReady === true
                                    : () => window.benchProbe.firstDraw !== null);
    await page.waitForTimeout(2000);  // loading done, the welcome screen drawn
    const state = await page.evaluate(() => window.benchProbe.context?.state ?? 'none');
    const startRenderer = await rendererCpuSeconds(cdp);
    const start = chromiumCpuSeconds();
    const startWall = Date.now();
    await page.waitForTimeout(idleSeconds * 1000);
    const renderer = await rendererCpuSeconds(cdp) - startRenderer;
    const all = chromiumCpuSeconds() - start;
    const wall = (Date.now() - startWall) / 1000;
    await context.close();
    return {state, renderer: 100 * renderer / wall, all: 100 * all / wall};
  } finally {
    await browser.close();
  }
}

async function idle(origin) {
  const rows = [];
  const ratios = [];
  for (const gestureForSound of [true, false]) {
    const organ = await idleCost(gestureForSound, origin, false);
    const bare = await idleCost(gestureForSound, origin, true);
    const what = gestureForSound ? 'sound waiting for a gesture' : 'sound running';
    rows.push(`| web page idle on the welcome screen, ${what} (audio context ${organ.state}): renderer CPU over ${idleSeconds} s | ${organ.renderer.toFixed(2)} % of a core | < 1 % |`);
    ratios.push({what, organ, bare});
  }
  const pct = (value) => `${value.toFixed(2)} %`;
  rows.push(`| web page idle on the welcome screen against a bare page (a canvas, an audio context, a worklet node writing silence), renderer + GPU + audio processes over ${idleSeconds} s each: ${ratios.map((r) => r.what).join(' / ')} | ${ratios.map((r) => `${pct(r.organ.all)} against ${pct(r.bare.all)}`).join(' / ')}: ${ratios.map((r) => `${(r.organ.all / r.bare.all).toFixed(2)}×`).join(' / ')} | < 1.5× / < 1.5× |`);
  return rows;
}

// Every file of the page, gzipped: those its service worker keeps (its own list of the
// build's files) and the worker itself.
function sizes() {
  const files = [...Object.keys(builtFiles(pageFolder).files), 'service-worker.js'];
  const gzipped = files.map((file) => ({
    file, bytes: gzipSync(readFileSync(path.join(pageFolder, file)), {level: 9}).length,
  })).sort((a, b) => b.bytes - a.bytes);
  const kb = (bytes) => (bytes / 1024).toFixed(1);
  const total = gzipped.reduce((sum, {bytes}) => sum + bytes, 0);
  const large = gzipped.filter(({bytes}) => bytes >= 5 * 1024);
  const small = gzipped.slice(large.length);
  const parts = [...large.map(({file, bytes}) => `${file} ${kb(bytes)}`),
                 `${small.length} smaller files ${kb(small.reduce((sum, {bytes}) => sum + bytes, 0))}`];
  return `| web page size, gzipped, all ${files.length} files (${parts.join(', ')} KB) | ${kb(total)} KB | < 300 KB |`;
}

async function firstFrame(browser, origin) {
  const delays = [];
  for (let i = 0; i < loads; ++i) {
    const {context, page} = await openPage(browser, origin);
    await page.waitForFunction(() => window.benchProbe.firstDraw !== null);
    delays.push(await page.evaluate(() => window.benchProbe.firstDraw -
                                          performance.getEntriesByType('navigation')[0].loadEventStart));
    await context.close();
  }
  return `| web page first frame after the load event: median / slowest of ${loads} loads | ${percentile(delays, 0.5).toFixed(0)} / ${Math.max(...delays).toFixed(0)} ms | < 300 ms |`;
}

const server = await servePage();
try {
  const rows = [sizes()];
  const browser = await launchBrowser();
  try {
    rows.push(await firstFrame(browser, server.origin));
    rows.push(...await keyToSound(browser, server.origin));
    rows.push(...await touchToSound(browser, server.origin));
  } finally {
    await browser.close();
  }
  rows.push(...await keyToSoundInEngines());
  rows.push(...await idle(server.origin));
  console.log(rows.join('\n'));
} finally {
  server.stop();
}
