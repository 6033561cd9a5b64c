// The page's side of KAVRA: the canvas, the key, pointer and focus events queued for the
// organ (kavra.js, which takes them only in its host's wait), the sleeps that give the
// browser its turns, the audio context with its worklet and the volume after it, full
// screen, the key help, and the note line's word when the organ cannot play or sound.
// Nothing is fetched from another origin.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const note = document.getElementById('note');
  const again = document.getElementById('again');
  const full = document.getElementById('full');
  // ?test keeps the run's transcript, input script and screen dumps for tests to read;
  // with it, &rate=N asks the audio context for another rate than the organ's 48 kHz.
  const parameters = new URLSearchParams(location.search);
  const testing = parameters.has('test');
  const contextRate_hz = testing && parameters.has('rate') ? Number(parameters.get('rate')) : 48000;

  // The player's settings of the page's own controls, kept between visits where the
  // browser lets the page keep them.
  const setting = (name) => {
    try {
      return localStorage.getItem(`kavra.${name}`);
    } catch (error) {
      return null;
    }
  };
  const keepSetting = (name, value) => {
    try {
      localStorage.setItem(`kavra.${name}`, value);
    } catch (error) {
      // not kept: the setting holds for this visit
    }
  };

  const kPictureWidth = 640;
  const kPictureHeight = 400;
  const kQuickTurn_ms = 4;  // shorter sleeps take a message turn, not a (clamped) timer
  const kLongestTimer_ms = 2 ** 31 - 1;

  let organ = null;  // the organ's module, once loaded
  let playing = false;  // between the start of a play and its end

  // ----- Input, queued for the host's wait, which the queue wakes -----
  const keyCodes = new Map();  // KeyboardEvent.code -> make code, as the organ gives them
  const queue = [];
  let wake = null;
  let timer = 0;
  function push(input) {
    queue.push(input);
    if (wake !== null) {
      const resolve = wake;
      wake = null;
      clearTimeout(timer);
      resolve();
    }
  }
  // Whether this play has left the welcome screen, which any key, click or note does.
  let pastWelcome = false;
  function pushOrganInput(input) {
    push(input);
    const [kind, , down] = input;
    if (!pastWelcome && playing && (kind === 1 || (kind === 4 && down) || kind === 7 || kind === 8)) {
      pastWelcome = true;
      placeKeyHelp();
    }
  }
  const turns = new MessageChannel();
  let turnDone = null;
  turns.port1.onmessage = () => {
    const resolve = turnDone;
    turnDone = null;
    if (resolve !== null) resolve();
  };

  // ----- The picture: 640x400 as the organ draws it, a whole scale, then smoothed -----
  const picture = document.createElement('canvas');
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  const pictureContext = picture.getContext('2d');
  const image = pictureContext.createImageData(kPictureWidth, kPictureHeight);
  const imageWords = new Uint32Array(image.data.buffer);
  const scaled = document.createElement('canvas');
  const scaledContext = scaled.getContext('2d');
  const context = canvas.getContext('2d', {alpha: false});
  let shownArea = {left: 0, top: 0, width: 0, height: 0};

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    push([6, 0, 0, 0, 0]);
  }
  new ResizeObserver(fitCanvas).observe(canvas);
  fitCanvas();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    } else {
      // As on an iPhone, where only a video fills the screen.
      full.disabled = true;
      full.textContent = 'No full screen';
      full.title = 'This browser cannot show a page full screen';
    }
    canvas.focus();
  }
  full.addEventListener('click', toggleFullScreen);
  document.addEventListener('fullscreenchange', () => {
    full.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // ----- Sound: the organ's voice in an audio worklet, started by the first gesture -----
  let audio = null;
  let voiceNode = null;
  let analyser = null;
  let heardAnalyser = null;
  // The volume, after the worklet: the organ's sound itself, its takes and its MIDI are the
  // same at any volume, and the program never hears of it. The slider's square is the gain.
  const volumeInput = document.getElementById('volume');
  volumeInput.value = setting('volume') ?? volumeInput.value;
  const volumeGain = () => (Number(volumeInput.value) / 100) ** 2;
  let volume = null;
  volumeInput.addEventListener('input', () => {
    keepSetting('volume', volumeInput.value);
    if (volume) volume.gain.setTargetAtTime(volumeGain(), audio.currentTime, 0.01);
  });
  // The speaker's changes the organ told since the host last ran the speaker's clock: they
  // reach the worklet together, in one message, so it never renders between a change and
  // the changes due with it (a note's end and the next note's start).
  const changes = [];
  function sendChanges() {
    if (!voiceNode || changes.length === 0) return;
    voiceNode.port.postMessage(changes.splice(0));
  }
  // Why the organ's sound cannot be had, when it cannot.
  let soundProblem = null;
  // Where it matters, what a site opened from a file lacks and how to mend it.
  const fromFile = location.protocol === 'file:';
  const overAServer = 'the browser keeps a page opened from a file from loading its files: ' +
                      'open it through a web server (`script/web` serves it)';
  // Set when the organ itself cannot start: the note line then says why, whatever the sound.
  let organProblem = null;
  function showSoundNote() {
    if (organProblem !== null) {
      note.textContent = organProblem;
    } else if (soundProblem !== null) {
      note.textContent = `The organ plays silently: ${soundProblem}.`;
    } else if (!audio) {
      note.textContent = 'This browser has no Web Audio: the organ plays silently.';
    } else if (audio.state !== 'running') {
      note.textContent = 'Sound starts with the first key or click.';
    } else {
      note.textContent = '';
    }
  }
  async function openAudio() {
    try {
      // At 48 kHz, the organ's own rate; the worklet resamples if the browser will not.
      audio = new AudioContext({sampleRate: contextRate_hz, latencyHint: 'interactive'});
    } catch (error) {
      audio = new AudioContext({latencyHint: 'interactive'});
    }
    audio.addEventListener('statechange', showSoundNote);
    showSoundNote();
    if (typeof AudioWorkletNode !== 'function' || !audio.audioWorklet) {
      soundProblem = 'this browser has no audio worklets, which make its sound; ' +
                     'a current Chromium, Firefox or Safari has them';
      showSoundNote();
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
      soundProblem = fromFile ? overAServer
                              : `its sound did not load (${error.message || error}); reload the ` +
                                'page, and if that does not help, the site lacks that file';
      showSoundNote();
      return;
    }
    voiceNode = new AudioWorkletNode(audio, 'kavra-voice', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: {voice},
    });
    volume = audio.createGain();
    volume.gain.value = volumeGain();
    voiceNode.connect(volume);
    volume.connect(audio.destination);
    if (testing) {
      analyser = audio.createAnalyser();
      analyser.fftSize = 32768;
      voiceNode.connect(analyser);
      heardAnalyser = audio.createAnalyser();
      heardAnalyser.fftSize = 32768;
      volume.connect(heardAnalyser);
    }
    sendChanges();
  }
  function startSound() {
    if (audio && audio.state === 'suspended') audio.resume();
  }
  const audioReady = typeof AudioContext === 'function' ? openAudio() : Promise.resolve();
  if (!audio) showSoundNote();

  // ----- Keys by physical position, pointer, focus -----
  // The organ's keyboard, its white keys from the lowest C up, each playing its sharp with
  // Shift (the key help shows them in this order).
  const noteCodes = ['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM',
                     'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ',
                     'KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU',
                     'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7',
                     'Digit8', 'Digit9', 'Digit0', 'Minus', 'Equal', 'Backslash', 'F1', 'F2'];
  // The keys the organ uses, kept from the browser while it plays (F1 help, F3 find, Space
  // scrolling or pressing a button); every other key the organ is given does what the
  // browser does with it too (Tab the focus, Escape out of full screen, F5 reload).
  const organCodes = new Set([...noteCodes, 'Comma', 'Period', 'Slash', 'KeyK', 'KeyL',
                              'Semicolon', 'Quote', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft',
                              'BracketRight', 'Space', 'F3']);
  function onKey(event, down) {
    if (event.code === 'F11') {
      event.preventDefault();
      if (down && !event.repeat) toggleFullScreen();
      return;
    }
    if (down) startSound();
    const makeCode = keyCodes.get(event.code);
    // Between plays the keys are the page's again (Enter on "Play again").
    if (makeCode === undefined || !playing) return;
    // Not even the organ's keys when they are the browser's own Ctrl and Meta shortcuts.
    if (organCodes.has(event.code) && !(event.ctrlKey || event.metaKey)) event.preventDefault();
    pushOrganInput(down ? [1, makeCode, event.repeat ? 1 : 0, 0, 0] : [2, makeCode, 0, 0, 0]);
  }
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  const letGo = () => push([5, 0, 0, 0, 0]);
  window.addEventListener('blur', letGo);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') letGo();
  });

  // ----- Key help: under the drawn keyboard, the player's own key for each white key -----
  const keysButton = document.getElementById('keys');
  const keyHelp = document.getElementById('key-help');
  const kKeyHelpRow = 21;  // the empty row under the keyboard, from 1
  const kFirstWhiteColumn = 6;  // each white key is two columns wide, from here on
  const usLabel = (code) => code.replace(/^(Key|Digit)/, '')
      .replace(/^Minus$/, '-').replace(/^Equal$/, '=').replace(/^Backslash$/, '\\');
  let keyLabels = noteCodes.map(usLabel);
  const keyLabelSpans = noteCodes.map(() => keyHelp.appendChild(document.createElement('span')));
  let keysOn = setting('keys') === 'on';
  let keyHelpPlace = '';
  function showKeyLabels() {
    keyLabelSpans.forEach((span, i) => { span.textContent = keyLabels[i]; });
  }
  // The labels of the keyboard's layout where the browser tells it, else a US keyboard's.
  function readLayout() {
    if (!navigator.keyboard || typeof navigator.keyboard.getLayoutMap !== 'function') return;
    navigator.keyboard.getLayoutMap().then((layout) => {
      keyLabels = noteCodes.map((code) => {
        const label = layout.get(code);
        return label && code.startsWith('Key') ? label.toUpperCase() : label || usLabel(code);
      });
      showKeyLabels();
    }, () => {});
  }
  // Shows the help while a play is past its welcome screen, laid over the picture's cells.
  function placeKeyHelp() {
    const shown = keysOn && playing && pastWelcome && shownArea.width > 0;
    keyHelp.hidden = !shown;
    if (!shown) return;
    const toCss = canvas.clientWidth / canvas.width;
    const cellWidth = shownArea.width * toCss / 80;
    const cellHeight = shownArea.height * toCss / 25;
    const place = [shownArea.left, shownArea.top, cellWidth, cellHeight].join(' ');
    if (place === keyHelpPlace) return;
    keyHelpPlace = place;
    Object.assign(keyHelp.style, {
      left: `${canvas.offsetLeft + shownArea.left * toCss}px`,
      top: `${canvas.offsetTop + shownArea.top * toCss + (kKeyHelpRow - 1) * cellHeight}px`,
      width: `${80 * cellWidth}px`,
      height: `${cellHeight}px`,
      fontSize: `${Math.round(cellHeight * 0.6)}px`,
      lineHeight: `${cellHeight}px`,
    });
    keyLabelSpans.forEach((span, i) => {
      Object.assign(span.style, {left: `${(kFirstWhiteColumn - 1 + 2 * i) * cellWidth}px`,
                                 width: `${2 * cellWidth}px`});
    });
  }
  function setKeysOn(on) {
    keysOn = on;
    keysButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (on) readLayout();
    placeKeyHelp();
  }
  keysButton.addEventListener('click', () => {
    setKeysOn(!keysOn);
    keepSetting('keys', keysOn ? 'on' : 'off');
    canvas.focus();
  });
  showKeyLabels();
  setKeysOn(keysOn);

  // Each pointer's buttons held, by its id. The first (the mouse's left button, a touch, a
  // pen's tip) goes down and up by the pointer's id, for the organ to play the drawn keyboard
  // with or else to click; the second is the mouse's right button. A second button pressed
  // while one is held comes as a move.
  const buttonsHeld = new Map();
  function onPointer(event, buttons = event.buttons & 3) {
    const box = canvas.getBoundingClientRect();
    const id = event.pointerId;
    const hovers = event.pointerType === 'touch' ? 0 : 1;
    const held = buttonsHeld.get(id) ?? 0;
    // Every place the pointer passed, also those the browser folded into one move: a slide
    // over the keyboard strikes each key it crosses.
    const places = event.type === 'pointermove' && event.getCoalescedEvents
                   ? event.getCoalescedEvents() : [];
    let x = 0;
    let y = 0;
    for (const place of places.length > 0 ? places : [event]) {
      x = Math.floor((place.clientX - box.left) * canvas.width / box.width);
      y = Math.floor((place.clientY - box.top) * canvas.height / box.height);
      if ((buttons & 1) === (held & 1)) push([3, 0, hovers, x, y, id]);
    }
    if ((buttons & 1) !== (held & 1)) pushOrganInput([buttons & 1 ? 8 : 9, 0, hovers, x, y, id]);
    if ((buttons & 2) !== (held & 2)) pushOrganInput([4, 2, buttons & 2 ? 1 : 0, x, y]);
    if (buttons === 0 && hovers === 0) {
      buttonsHeld.delete(id);
    } else {
      buttonsHeld.set(id, buttons);
    }
    const over = x >= shownArea.left && x < shownArea.left + shownArea.width &&
                 y >= shownArea.top && y < shownArea.top + shownArea.height;
    canvas.style.cursor = over ? 'none' : 'default';
  }
  canvas.addEventListener('pointermove', (event) => onPointer(event));
  canvas.addEventListener('pointerdown', (event) => {
    startSound();
    canvas.focus();
    // The pointer's moves stay the canvas's however far it slides.
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    onPointer(event);
  });
  canvas.addEventListener('pointerup', (event) => onPointer(event));
  canvas.addEventListener('pointercancel', (event) => onPointer(event, 0));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // ----- What the organ's host calls (frontend/web/web_host.cpp, run_web.cpp) -----
  const screens = [];  // with ?test: every frame drawn, as a screen dump
  let frames = 0;
  const kavraPage = {
    keyCode(code, makeCode) { keyCodes.set(code, makeCode); },
    nextInput() { return queue.length > 0 ? queue.shift() : null; },
    sleep(ms) {
      return new Promise((resolve) => {
        if (queue.length > 0 || ms < kQuickTurn_ms) {
          turnDone = resolve;
          turns.port2.postMessage(0);
          return;
        }
        wake = resolve;
        // Without a deadline only input ends the sleep (a timer's delay past 2^31 - 1 ms
        // would fire at once).
        if (ms > kLongestTimer_ms) return;
        // Chromium rounds a timer's delay down to whole milliseconds: rounded up here, the
        // sleep ends at or just after its deadline instead of just before it, which would
        // leave the rest to a string of quick turns.
        timer = setTimeout(() => {
          wake = null;
          resolve();
        }, Math.ceil(ms));
      });
    },
    contextTime() {
      return audio && voiceNode && audio.state === 'running' ? audio.currentTime : -1;
    },
    canvasSize() { return [canvas.width, canvas.height]; },
    show(pixels, changed, left, top, width, height, scale) {
      if (changed) {
        for (let i = 0; i < pixels.length; ++i) {
          const rgb = pixels[i];
          imageWords[i] = 0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
        pictureContext.putImageData(image, 0, 0);
      }
      if (scaled.width !== kPictureWidth * scale) {
        scaled.width = kPictureWidth * scale;
        scaled.height = kPictureHeight * scale;
      }
      scaledContext.imageSmoothingEnabled = false;
      scaledContext.drawImage(picture, 0, 0, scaled.width, scaled.height);
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.imageSmoothingEnabled = true;
      context.drawImage(scaled, left, top, width, height);
      shownArea = {left, top, width, height};
      placeKeyHelp();
      ++frames;
    },
    speaker(frame, divisor) { changes.push([frame, divisor]); },
    sendSpeakerChanges: sendChanges,
    screenDump(text) { screens.push(text); },
    hasAudio() { return audio !== null; },
    note(text) { note.textContent = text; },
  };

  async function play() {
    again.hidden = true;
    playing = true;
    pastWelcome = false;
    canvas.focus();
    await organ.ccall('kavra_play', 'number', ['number'], [testing ? 1 : 0], {async: true});
    playing = false;
    placeKeyHelp();
    again.hidden = false;
    again.focus();
  }
  again.addEventListener('click', () => {
    queue.length = 0;
    play();
  });

  function analysed(tap) {
    if (!tap) return [];
    const samples = new Float32Array(tap.fftSize);
    tap.getFloatTimeDomainData(samples);
    return Array.from(samples);
  }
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
      frames: () => frames,
      // The screen dumps of the frames drawn from frame `first` on.
      screens: (first = 0) => screens.slice(first),
      screenCount: () => screens.length,
      transcript: () => readFile('/transcript.txt'),
      script: () => readFile('/take.txt'),
      audioState: () => (audio ? audio.state : 'none'),
      note: () => note.textContent,
      sampleRate: () => (audio ? audio.sampleRate : 0),
      audioReady: () => audioReady.then(() => voiceNode !== null),
      // The worklet's latest output, as the analyser tapped it.
      samples: () => analysed(analyser),
      // The same after the volume, as it goes out.
      heard: () => analysed(heardAnalyser),
    };
  }

  // The Record control and Web MIDI (extras.js).
  window.kavraExtras.attach({push: pushOrganInput, audio: () => audio,
                             focus: () => canvas.focus()});
  // The organ itself, when the browser and the site can give it what it needs; else the
  // note line says what is missing and what to do.
  function cannotStart(why) {
    organProblem = why;
    showSoundNote();
  }
  function cannotLoad(what) {
    cannotStart(fromFile
        ? `The organ cannot start here: ${overAServer}.`
        : `The organ did not load (${what}): reload the page; if that does not help, ` +
          'the site lacks that file or does not serve it as it is.');
  }
  if (typeof WebAssembly !== 'object') {
    cannotStart('The organ needs WebAssembly, which this browser has not got or has turned ' +
                'off: turn it on (a hardened or safe mode may turn it off), or use a current ' +
                'Chromium, Firefox or Safari.');
  } else if (typeof KavraModule !== 'function') {
    cannotLoad('kavra.js is missing');
  } else {
    let aborted = null;
    const started = (async () => KavraModule({
      kavraPage,
      kavraExtras: window.kavraExtras,
      onAbort: (what) => { aborted = String(what); },
    }))();
    started.then((module) => {
      organ = module;
      play();
    }, () => cannotLoad(aborted && /wasm/.test(aborted) ? 'kavra.wasm could not be read'
                                                          : aborted || 'kavra.wasm'));
  }
})();
