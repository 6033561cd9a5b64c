// The page's one entry point (index.html loads it as a module): it finds the page's parts,
// hands each module what it needs, loads the organ (kavra.js, emscripten's module, with its
// kavra.wasm) and plays it, again after each end of play. The organ calls back through
// Module.kavraPage (web_host.cpp, worklet_sound.cpp, run_web.cpp) and Module.kavraExtras
// (run_web.cpp, web_midi.cpp); it tells the numbers both sides use as it opens
// (WebHost::tell_page_numbers): the input kinds, its sample rate and its picture's size.
// Whatever keeps the organ from starting is said on the note line. Nothing is fetched from
// another origin.

import {attachFullScreen} from './full-screen.js';
import {createInputQueue} from './input.js';
import {installOffline} from './install.js';
import {attachKeyHelp} from './key-help.js';
import {attachKeys} from './keys.js';
import {attachMidi} from './midi.js';
import {createNote} from './note.js';
import {createPicture} from './picture.js';
import {attachPointer} from './pointer.js';
import {createSound} from './sound.js';
import {attachTakes} from './takes.js';

const byId = (id) => document.getElementById(id);
const canvas = byId('screen');
const again = byId('again');
// ?test keeps the run's transcript, input script and screen dumps for tests to read;
// with it, &rate=N asks the audio context for another rate than the organ's own.
const parameters = new URLSearchParams(location.search);
const testing = parameters.has('test');
const askedRate_hz = testing && parameters.has('rate') ? Number(parameters.get('rate')) : null;

const note = createNote(byId('note'));
installOffline({note});
const queue = createInputQueue();
let playing = false;  // between the start of a play and its end
let keyHelp = null;
// Every input goes through here, so that the key help hears when play leaves its welcome.
function push(input) {
  queue.push(input);
  if (keyHelp) keyHelp.queued(input);
}
const picture = createPicture({canvas, resized: () => push(['redraw', 0, 0, 0, 0]),
                               shown: () => keyHelp && keyHelp.place()});
keyHelp = attachKeyHelp({canvas, button: byId('keys'), element: byId('key-help'),
                         shownArea: picture.shownArea});
const sound = createSound({note, volumeInput: byId('volume'), testing, askedRate_hz});
const toggleFullScreen = attachFullScreen({stage: byId('stage'), button: byId('full'), canvas});
const keys = attachKeys({push, playing: () => playing, startSound: sound.start,
                         toggleFullScreen});
attachPointer({canvas, push, shownArea: picture.shownArea, startSound: sound.start});
const focus = () => canvas.focus();
let sampleRate_hz = 0;  // the organ's, once it tells it
const extras = {
  ...attachTakes({record: byId('record'), takes: byId('takes'), focus}),
  ...attachMidi({button: byId('midi'), outSelect: byId('midi-out'), inSelect: byId('midi-in'),
                 push, audio: sound.audio, frameRate_hz: () => sampleRate_hz, focus}),
};

// What the organ's host calls.
const screens = [];  // with ?test: every frame drawn, as a screen dump
const kavraPage = {
  keyCode: keys.keyCode,
  nextInput: queue.next,
  sleep: queue.sleep,
  contextTime: sound.contextTime,
  canvasSize: picture.canvasSize,
  numbers(told) {
    queue.useKinds(told.kinds);
    sampleRate_hz = told.sampleRate_hz;
    picture.size(told.picture.width, told.picture.height);
    sound.open(told.sampleRate_hz);
  },
  show: picture.show,
  speaker: sound.speaker,
  sendSpeakerChanges: sound.sendChanges,
  screenDump(text) { screens.push(text); },
  hasAudio: sound.hasAudio,
  note: note.say,
};

let organ = null;  // the organ's module, once loaded
async function play() {
  again.hidden = true;
  playing = true;
  keyHelp.playStarted();
  canvas.focus();
  await organ.ccall('kavra_play', 'number', ['number'], [testing ? 1 : 0], {async: true});
  playing = false;
  keyHelp.playEnded();
  again.hidden = false;
  again.focus();
}
function playOn() {
  play().catch((error) => note.cannotStart(`The organ stopped (${error.message || error}): ` +
                                           'reload the page.'));
}
again.addEventListener('click', () => {
  queue.clear();
  playOn();
});

if (testing) {
  // Read only: what the page shows and the run wrote down.
  const readFile = (path) => {
    try {
      return organ.FS.readFile(path, {encoding: 'utf8'});
    } catch (error) {
      return '';
    }
  };
  window.kavraTest = {
    ready: () => organ !== null,
    playing: () => playing,
    frames: picture.frames,
    // The screen dumps of the frames drawn from frame `first` on.
    screens: (first = 0) => screens.slice(first),
    screenCount: () => screens.length,
    transcript: () => readFile('/transcript.txt'),
    script: () => readFile('/take.txt'),
    audioState: sound.state,
    note: note.text,
    sampleRate: sound.sampleRate,
    audioReady: sound.ready,
    // The worklet's latest output, as the analyser tapped it.
    samples: sound.samples,
    // The same after the volume, as it goes out.
    heard: sound.heard,
  };
}

// The organ itself, when the browser and the site can give it what it needs; else the note
// line says what is missing and what to do.
async function start() {
  if (typeof WebAssembly !== 'object') {
    note.cannotStart('The organ needs WebAssembly, which this browser has not got or has ' +
                     'turned off: turn it on (a hardened or safe mode may turn it off), or use ' +
                     'a current Chromium, Firefox or Safari.');
    return;
  }
  let loader;
  try {
    loader = (await import('./kavra.js')).default;
  } catch (error) {
    note.cannotLoad('kavra.js is missing');
    return;
  }
  let aborted = null;
  try {
    organ = await loader({kavraPage, kavraExtras: extras,
                          onAbort: (what) => { aborted = String(what); }});
  } catch (error) {
    note.cannotLoad(aborted && /wasm/.test(aborted) ? 'kavra.wasm could not be read'
                                                    : aborted || 'kavra.wasm');
    return;
  }
  playOn();
}
start();
