// The organ's sound: an audio context at the organ's rate, its voice in an audio worklet
// (worklet.js, rendering voice.wasm), and the volume after it. The organ's speaker changes
// reach the worklet together, in one message each time the host has run the speaker's clock,
// so it never renders between a change and the changes due with it (a note's end and the
// next note's start). Whatever fails on the way (no Web Audio, no worklets, a file that does
// not load, a context or node the browser will not make or start), the organ plays silently
// and the note line says why. The context starts with the first key or press.

import {kFromFile, kOverAServer} from './note.js';
import {keepSetting, setting} from './settings.js';

const kAnalyserSize = 32768;  // the samples a test mode's tap keeps

// `askedRate_hz`: a rate to ask of the context in place of the organ's (test mode);
// `testing` taps the worklet's output and the volume's for the tests to read.
export function createSound({note, volumeInput, testing, askedRate_hz}) {
  let audio = null;
  let voiceNode = null;
  let volume = null;
  let analyser = null;
  let heardAnalyser = null;
  let ready = null;  // settles once the sound has opened or failed to
  const changes = [];  // the speaker's changes since the host last sent them

  // The volume: the organ's sound itself, its takes and its MIDI are the same at any volume,
  // and the program never hears of it. The slider's square is the gain.
  volumeInput.value = setting('volume') ?? volumeInput.value;
  const volumeGain = () => (Number(volumeInput.value) / 100) ** 2;
  volumeInput.addEventListener('input', () => {
    keepSetting('volume', volumeInput.value);
    if (volume) volume.gain.setTargetAtTime(volumeGain(), audio.currentTime, 0.01);
  });

  const failed = (why) => note.soundFailed(why);
  const problem = (error) => (error && error.message) || String(error);

  function sendChanges() {
    if (!voiceNode || changes.length === 0) return;
    voiceNode.port.postMessage(changes.splice(0));
  }

  function tap(from) {
    const analyserNode = audio.createAnalyser();
    analyserNode.fftSize = kAnalyserSize;
    from.connect(analyserNode);
    return analyserNode;
  }

  async function openAudio(rate_hz) {
    try {
      // At the organ's own rate; the worklet resamples if the browser will not.
      audio = new AudioContext({sampleRate: askedRate_hz ?? rate_hz, latencyHint: 'interactive'});
    } catch (error) {
      audio = new AudioContext({latencyHint: 'interactive'});
    }
    audio.addEventListener('statechange', () => note.soundStateIs(audio.state));
    note.soundStateIs(audio.state);
    if (typeof AudioWorkletNode !== 'function' || !audio.audioWorklet) {
      failed('this browser has no audio worklets, which make its sound; ' +
             'a current Chromium, Firefox or Safari has them');
      return;
    }
    let voice;
    try {
      [voice] = await Promise.all([
        fetch('voice.wasm').then((response) => {
          if (!response.ok) throw new Error(`voice.wasm: ${response.status} ${response.statusText}`);
          return response.arrayBuffer();
        }),
        audio.audioWorklet.addModule('worklet.js').catch(() => {
          throw new Error('worklet.js did not load');
        }),
      ]);
    } catch (error) {
      failed(kFromFile ? kOverAServer
                       : `its sound did not load (${problem(error)}); reload the page, and ` +
                         'if that does not help, the site lacks that file');
      return;
    }
    voiceNode = new AudioWorkletNode(audio, 'kavra-voice', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: {voice, voiceRate_hz: rate_hz},
    });
    volume = audio.createGain();
    volume.gain.value = volumeGain();
    voiceNode.connect(volume);
    volume.connect(audio.destination);
    if (testing) {
      analyser = tap(voiceNode);
      heardAnalyser = tap(volume);
    }
    sendChanges();
  }

  function analysed(analyserNode) {
    if (!analyserNode) return [];
    const samples = new Float32Array(analyserNode.fftSize);
    analyserNode.getFloatTimeDomainData(samples);
    return Array.from(samples);
  }

  return {
    // Opens the sound at the organ's rate, once (the organ tells it as it opens).
    open(rate_hz) {
      if (ready !== null) return;
      if (typeof AudioContext !== 'function') {
        note.soundStateIs('none');
        ready = Promise.resolve();
        return;
      }
      ready = openAudio(rate_hz).catch((error) => {
        voiceNode = null;
        failed(`its sound could not start (${problem(error)})`);
      });
    },
    // A gesture's chance to start the context, which browsers keep suspended until one.
    start() {
      if (!audio || audio.state !== 'suspended') return;
      audio.resume().catch((error) => failed(`its sound could not start (${problem(error)})`));
    },
    audio: () => audio,
    hasAudio: () => audio !== null,
    // The context's time while the voice sounds, else -1 (the host keeps its own clock).
    contextTime: () => (audio && voiceNode && audio.state === 'running' ? audio.currentTime : -1),
    speaker(frame, divisor) { changes.push([frame, divisor]); },
    sendChanges,
    // Whether the voice has opened, once the sound has opened or failed to.
    ready: () => (ready ?? Promise.resolve()).then(() => voiceNode !== null),
    state: () => (audio ? audio.state : 'none'),
    sampleRate: () => (audio ? audio.sampleRate : 0),
    // The worklet's latest output, and the same after the volume, as tapped in test mode.
    samples: () => analysed(analyser),
    heard: () => analysed(heardAnalyser),
  };
}
