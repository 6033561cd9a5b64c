// The audio thread's half of KAVRA's sound: the organ's own square voice (voice.wasm,
// built from the same code as the speaker's) renders the samples, sounding or
// releasing at each speaker change the main thread sends, in messages of
// [[frame, divisor], ...] (frame on the context's clock in the voice's frames, divisor -1 for
// silence). A change that arrives after its frame is applied at once, with those of its
// message. The voice renders at the organ's rate (processorOptions.voiceRate_hz, which the
// organ tells the page); at another context rate it is resampled, so the pitch stays exact.
'use strict';

const kHistory = 8192;  // voice samples kept for resampling (a power of two)
const kMostFrames = 4096;  // the voice module's longest render

class KavraVoice extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.voice);
    // The bare module asks for little of its host; nothing it asks for is needed here.
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
      if (wanted.kind !== 'function') continue;
      (imports[wanted.module] = imports[wanted.module] || {})[wanted.name] = () => 0;
    }
    this.wasm = new WebAssembly.Instance(module, imports).exports;
    if (this.wasm._initialize) this.wasm._initialize();
    this.voice = this.wasm.voice_create();
    this.changes = [];
    this.ratio = options.processorOptions.voiceRate_hz / sampleRate;
    this.history = new Float32Array(kHistory);
    this.next = -1;  // the next voice sample to render
    this.port.onmessage = (event) => this.changes.push(...event.data);
  }

  // Renders the voice up to (not including) voice sample `end`.
  renderTo(end) {
    while (this.next < end) {
      while (this.changes.length > 0 && this.changes[0][0] <= this.next) {
        this.wasm.voice_change(this.voice, this.changes.shift()[1]);
      }
      let until = end;
      if (this.changes.length > 0) until = Math.min(until, this.changes[0][0]);
      const count = Math.min(until - this.next, kMostFrames);
      const at = this.wasm.voice_render(this.voice, count);
      const samples = new Float32Array(this.wasm.memory.buffer, at, count);
      for (let i = 0; i < count; ++i) this.history[(this.next + i) & (kHistory - 1)] = samples[i];
      this.next += count;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const first = currentFrame;
    if (this.next < 0) this.next = Math.floor(first * this.ratio);
    this.renderTo(Math.ceil((first + out.length - 1) * this.ratio) + 1);
    for (let i = 0; i < out.length; ++i) {
      const position = (first + i) * this.ratio;
      const k = Math.floor(position);
      const t = position - k;
      const a = this.history[k & (kHistory - 1)];
      out[i] = t === 0 ? a : a + (this.history[(k + 1) & (kHistory - 1)] - a) * t;
    }
    for (let channel = 1; channel < outputs[0].length; ++channel) outputs[0][channel].set(out);
    return true;
  }
}

registerProcessor('kavra-voice', KavraVoice);
