// The web page's figures, measured in Debian's Chromium (headless) on the page served from
// build/web/ over 127.0.0.1, printed as markdown table rows beside their goals:
//  - key to sound: from a key event's timeStamp to the first non-silent frame the page
//    puts out, both on the audio context's own clock (getOutputTimestamp), for many notes;
//  - idle: the renderer process's CPU time on the welcome screen over a minute, with the
//    sound waiting for a gesture and with it running, and the renderer, GPU and audio
//    processes' against a bare page's with a canvas, an audio context and a silent worklet;
//  - size: kavra.wasm, kavra.js, worklet.js and voice.wasm, gzipped;
//  - first frame: from the page's load event to the first picture drawn on the canvas.
// Run by hand (after building build/web/ and `npm ci` in tests/web) or by script/bench:
//   node bench/web_page_bench.mjs [notes] [idle_seconds] [loads]
// Nothing here is a test: it only measures.

import {spawnSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';
import path from 'node:path';
import {gzipSync} from 'node:zlib';

import {launchBrowser, pageFolder, servePage} from '../tests/web/support.mjs';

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
  window.addEventListener('keydown', (event) => {
    const context = probe.context;
    if (!context || event.repeat) return;
    // The key event's time on the context's clock, through the output's time stamp.
    const stamp = context.getOutputTimestamp();
    probe.keys.push({
      code: event.code,
      contextTime: stamp.contextTime + (event.timeStamp - stamp.performanceTime) / 1000,
    });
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

async function openPage(browser, origin) {
  const context = await browser.newContext({viewport: {width: 1280, height: 832}});
  await context.addInitScript(benchProbes);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  return {context, page};
}

async function keyToSound(browser, origin) {
  const {context, page} = await openPage(browser, origin);
  await page.waitForFunction(() => window.benchProbe.firstDraw !== null);
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');  // the welcome screen gives way to play
  await page.waitForTimeout(1500);
  const keys = ['KeyY', 'KeyU', 'KeyQ', 'KeyZ', 'KeyA', 'Digit2'];
  const latencies = [];
  for (let i = 0; i < notes; ++i) {
    const before = await page.evaluate(() => window.benchProbe.onsets.length);
    await page.keyboard.down(keys[i % keys.length]);
    await page.waitForFunction((count) => window.benchProbe.onsets.length > count, before,
                               {timeout: 5000});
    await page.keyboard.up(keys[i % keys.length]);
    // Space stops the note; the next starts from silence. A pause of a random length keeps
    // the keys from falling in step with the render quanta.
    await page.keyboard.press('Space');
    await page.waitForTimeout(60 + Math.random() * 40);
    const {key, onset} = await page.evaluate(() => {
      const probe = window.benchProbe;
      const notesPressed = probe.keys.filter((k) => k.code !== 'Space');
      return {key: notesPressed[notesPressed.length - 1], onset: probe.onsets[probe.onsets.length - 1]};
    });
    latencies.push((onset - key.contextTime) * 1000);
  }
  const facts = await page.evaluate(() => ({
    sampleRate: window.benchProbe.context.sampleRate,
    baseLatency: window.benchProbe.context.baseLatency,
    outputLatency: window.benchProbe.context.outputLatency,
  }));
  await context.close();
  const goal_ms = (kRenderQuantum / facts.sampleRate + facts.baseLatency) * 1000 + 1;
  // The goal counts up to the frame handed to the system's audio (the context's render
  // quantum and its baseLatency); the output device's own outputLatency comes after it.
  const output_ms = facts.outputLatency * 1000;
  const handed = latencies.map((latency) => latency - output_ms);
  const ms = (value) => `${value.toFixed(2)} ms`;
  return [
    `| web page key-to-sound latency, heard (${facts.sampleRate} Hz, baseLatency ${ms(facts.baseLatency * 1000)}, outputLatency ${ms(output_ms)}): median / 99th percentile | ${ms(percentile(latencies, 0.5))} / ${ms(percentile(latencies, 0.99))} | |`,
    `| web page key-to-sound latency, to the system's audio (heard less outputLatency): median | ${ms(percentile(handed, 0.5))} | |`,
    `| web page key-to-sound latency, to the system's audio: 99th percentile (${notes} notes) | ${ms(percentile(handed, 0.99))} | < ${ms(goal_ms)} (128 frames + baseLatency + 1 ms) |`,
  ];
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

function sizes() {
  const files = ['kavra.wasm', 'kavra.js', 'worklet.js', 'voice.wasm'];
  let total = 0;
  const parts = files.map((file) => {
    const bytes = gzipSync(readFileSync(path.join(pageFolder, file)), {level: 9}).length;
    total += bytes;
    return `${file} ${(bytes / 1024).toFixed(1)}`;
  });
  return `| web page size, gzipped (${parts.join(', ')} KB) | ${(total / 1024).toFixed(1)} KB | < 300 KB |`;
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
  } finally {
    await browser.close();
  }
  rows.push(...await idle(server.origin));
  console.log(rows.join('\n'));
} finally {
  server.stop();
}
