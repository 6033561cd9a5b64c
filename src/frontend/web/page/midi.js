// The Web MIDI ports, off until the player picks one. What MIDI means (which key a note
// plays, the notes the speaker makes, the all-off at the end) is the organ's own code
// (web_midi.cpp): this queues the chosen input's messages for the organ and sends the
// organ's messages to the chosen output, stamped for when their frame is heard. It sends
// one thing of its own: an output the player leaves gets All Sound Off and Reset All
// Controllers (CC 120 and 123 on channel 1), so that it stops sounding.

// `push(input)` queues input for the organ, `audio()` is the audio context or null,
// `frameRate_hz()` the rate of the organ's frames, `focus()` gives the canvas the keys again.
export function attachMidi({button, outSelect, inSelect, push, audio, frameRate_hz, focus}) {
  let access = null;
  let output = null;
  let input = null;
  // A browser without Web MIDI (Safari's engine) says so on the control.
  if (typeof navigator.requestMIDIAccess !== 'function') {
    button.disabled = true;
    button.textContent = 'No MIDI';
    button.title = 'This browser has no Web MIDI';
  }
  button.hidden = false;
  function fillPorts(select, ports, chosen) {
    const options = [new Option('off', '')];
    for (const port of ports.values()) options.push(new Option(port.name || port.id, port.id));
    select.replaceChildren(...options);
    select.value = chosen && ports.has(chosen.id) ? chosen.id : '';
  }
  function showPorts() {
    fillPorts(outSelect, access.outputs, output);
    fillPorts(inSelect, access.inputs, input);
  }
  // The port menus once there are ports; until then the button says there are none.
  function offerPorts() {
    if (access.inputs.size === 0 && access.outputs.size === 0) {
      button.textContent = 'No MIDI devices';
      button.title = 'No MIDI device is connected; the ports appear when one is';
      return;
    }
    showPorts();
    button.hidden = true;
    outSelect.hidden = false;
    inSelect.hidden = false;
  }
  button.addEventListener('click', async () => {
    // Until the browser answers (Firefox first asks for a site permission).
    if (!access) button.textContent = 'MIDI asked for';
    try {
      access = access || await navigator.requestMIDIAccess();
    } catch (error) {
      // The browser's answer, said as what happened: its settings or its user kept MIDI
      // from the page, or it has none to give.
      const refused = error && ['NotAllowedError', 'SecurityError'].includes(error.name);
      button.textContent = refused ? 'MIDI not allowed' : 'No MIDI devices';
      button.title = refused ? 'The browser does not allow this page MIDI access'
                             : `The browser offers no MIDI devices (${error && error.message})`;
      return;
    }
    access.onstatechange = () => (button.hidden ? showPorts() : offerPorts());
    offerPorts();
    focus();
  });
  outSelect.addEventListener('change', () => {
    // The port left behind stops sounding; the organ's stream goes on to the new one.
    if (output) output.send([0xB0, 120, 0]), output.send([0xB0, 123, 0]);
    output = outSelect.value ? access.outputs.get(outSelect.value) || null : null;
    focus();
  });
  function onMidiMessage(event) {
    const data = event.data;
    if (data.length === 3) push(['midi', data[0], data[1], data[2], 0]);
  }
  inSelect.addEventListener('change', () => {
    if (input) input.onmidimessage = null;
    input = inSelect.value ? access.inputs.get(inSelect.value) || null : null;
    if (input) input.onmidimessage = onMidiMessage;
    focus();
  });
  return {
    // A message heard at the organ's frame `frame` on the audio context's clock, sent to be
    // played then (at once when that has passed, or without the context's clock).
    midiOut(bytes, frame) {
      if (!output) return;
      const context = audio();
      let when = performance.now();
      if (context && context.state === 'running' && context.getOutputTimestamp) {
        const stamp = context.getOutputTimestamp();
        when = Math.max(when, stamp.performanceTime + (frame / frameRate_hz() - stamp.contextTime) * 1000);
      }
      output.send(bytes, when);
    },
  };
}
