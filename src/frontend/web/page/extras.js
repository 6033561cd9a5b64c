// The page's Record control and Web MIDI ports, beside the organ's own page (page.js). The
// organ calls in through Module.kavraExtras (frontend/web/run_web.cpp, web_midi.cpp):
// whether a take is wanted and the take made, and the notes for the chosen MIDI output.
// What MIDI means (which key a note plays, the notes the speaker makes, the all-off at the
// end) is the organ's own code in the wasm. This side moves the bytes, and itself sends the output
// port the player leaves All Sound Off and Reset All Controllers (CC 120 and 123 on channel
// 1), so that it stops sounding.
'use strict';

window.kavraExtras = (() => {
  const record = document.getElementById('record');
  const takes = document.getElementById('takes');
  const midiButton = document.getElementById('midi');
  const midiOutSelect = document.getElementById('midi-out');
  const midiInSelect = document.getElementById('midi-in');
  // What page.js lends: push(input) queues input for the organ, audio() its AudioContext,
  // frameRate_hz() the rate of the organ's frames, on which MIDI out is stamped, focus()
  // gives the canvas the keys again.
  let page = {push: () => {}, audio: () => null, frameRate_hz: () => 0, focus: () => {}};

  // ----- Takes: the Record control, and the three files offered when play ends -----
  let takeUrls = [];
  record.addEventListener('click', () => {
    const on = record.getAttribute('aria-pressed') !== 'true';
    record.setAttribute('aria-pressed', on ? 'true' : 'false');
    record.textContent = on ? 'Recording' : 'Record';
    page.focus();
  });
  const twoDigits = (value) => String(value).padStart(2, '0');
  // `paths`: the script, WAV and MIDI files in the organ's memory file system.
  function takeMade(problems, paths, readFile) {
    for (const url of takeUrls) URL.revokeObjectURL(url);
    takeUrls = [];
    takes.replaceChildren();
    const now = new Date();
    const stamp = `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}-` +
                  `${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}${twoDigits(now.getSeconds())}`;
    const kinds = [['txt', 'text/plain'], ['wav', 'audio/wav'], ['mid', 'audio/midi']];
    const links = [];
    for (const [i, [extension, type]] of kinds.entries()) {
      let bytes;
      try {
        bytes = readFile(paths[i]);
      } catch (error) {
        continue;
      }
      const url = URL.createObjectURL(new Blob([bytes], {type}));
      takeUrls.push(url);
      const link = document.createElement('a');
      link.href = url;
      link.download = `kavra-take-${stamp}.${extension}`;
      link.textContent = extension;
      takes.append(link, ' ');
      links.push(link);
    }
    if (problems) takes.append(problems.trim());
    for (const link of links) link.click();
  }

  // ----- Web MIDI: off until the user picks a port -----
  let access = null;
  let output = null;
  let input = null;
  // A browser without Web MIDI (Safari's engine) says so on the control.
  if (typeof navigator.requestMIDIAccess !== 'function') {
    midiButton.disabled = true;
    midiButton.textContent = 'No MIDI';
    midiButton.title = 'This browser has no Web MIDI';
  }
  midiButton.hidden = false;
  function fillPorts(select, ports, chosen) {
    const options = [new Option('off', '')];
    for (const port of ports.values()) options.push(new Option(port.name || port.id, port.id));
    select.replaceChildren(...options);
    select.value = chosen && ports.has(chosen.id) ? chosen.id : '';
  }
  function showPorts() {
    fillPorts(midiOutSelect, access.outputs, output);
    fillPorts(midiInSelect, access.inputs, input);
  }
  // The port menus once there are ports; until then the button says there are none.
  function offerPorts() {
    if (access.inputs.size === 0 && access.outputs.size === 0) {
      midiButton.textContent = 'No MIDI devices';
      midiButton.title = 'No MIDI device is connected; the ports appear when one is';
      return;
    }
    showPorts();
    midiButton.hidden = true;
    midiOutSelect.hidden = false;
    midiInSelect.hidden = false;
  }
  midiButton.addEventListener('click', async () => {
    // Until the browser answers (Firefox first asks for a site permission).
    if (!access) midiButton.textContent = 'MIDI asked for';
    try {
      access = access || await navigator.requestMIDIAccess();
    } catch (error) {
      // The browser's answer, said as what happened: its settings or its user kept MIDI
      // from the page, or it has none to give.
      const refused = error && ['NotAllowedError', 'SecurityError'].includes(error.name);
      midiButton.textContent = refused ? 'MIDI not allowed' : 'No MIDI devices';
      midiButton.title = refused ? 'The browser does not allow this page MIDI access'
                                 : `The browser offers no MIDI devices (${error && error.message})`;
      return;
    }
    access.onstatechange = () => (midiButton.hidden ? showPorts() : offerPorts());
    offerPorts();
    page.focus();
  });
  midiOutSelect.addEventListener('change', () => {
    // The port left behind stops sounding; the organ's stream goes on to the new one.
    if (output) output.send([0xB0, 120, 0]), output.send([0xB0, 123, 0]);
    output = midiOutSelect.value ? access.outputs.get(midiOutSelect.value) || null : null;
    page.focus();
  });
  function onMidiMessage(event) {
    const data = event.data;
    if (data.length === 3) page.push(['midi', data[0], data[1], data[2], 0]);
  }
  midiInSelect.addEventListener('change', () => {
    if (input) input.onmidimessage = null;
    input = midiInSelect.value ? access.inputs.get(midiInSelect.value) || null : null;
    if (input) input.onmidimessage = onMidiMessage;
    page.focus();
  });
  // A message heard at the organ's frame `frame` on the audio context's clock, sent to be
  // played then (at once when that has passed, or without the context's clock).
  function midiOut(bytes, frame) {
    if (!output) return;
    const audio = page.audio();
    let when = performance.now();
    if (audio && audio.state === 'running' && audio.getOutputTimestamp) {
      const stamp = audio.getOutputTimestamp();
      when = Math.max(when, stamp.performanceTime + (frame / page.frameRate_hz() - stamp.contextTime) * 1000);
    }
    output.send(bytes, when);
  }

  return {
    attach(hooks) { page = hooks; },
    takeWanted: () => record.getAttribute('aria-pressed') === 'true',
    takeMade,
    midiOut,
  };
})();
