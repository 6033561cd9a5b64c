// The scripted replay: the real program on virtual time, its input from a script, its
// transcript (and a take's files) made as virtual time passes. kavra --script runs it, and
// the page renders its takes with it.

#include "frontend/replay/run_script.h"

#include "frontend/live_run.h"
#include "frontend/replay/midi_log.h"
#include "frontend/replay/virtual_host.h"
#include "frontend/transcript.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/message.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"

namespace kavra {

int run_script(const Script& script, const ScriptRunOptions& options, std::FILE* transcript_out,
               TakeFiles* take, bool midi_log, const MidiOutSettings& midi) {
  Transcript transcript(transcript_out);
  VirtualHost host(script, transcript, options.least_step_s);
  MidiLog log(transcript);
  SpeakerToMidi speaker_to_midi(log, midi);
  SpeakerFanOut listeners;
  listeners.add(&transcript);
  listeners.add(take);
  if (midi_log) listeners.add(&speaker_to_midi);
  host.set_midi(midi_log ? &speaker_to_midi : nullptr, midi.channel);
  MachineOptions machine_options;
  machine_options.mouse_installed = options.mouse_installed;
  machine_options.start_seconds_since_midnight = script.start_seconds_since_midnight;
  machine_options.typematic = script.auto_repeat;
  machine_options.idle_wait = options.idle_wait;
  Machine machine(host, machine_options);
  // The transcript, the take and the MIDI log hear the speaker for as long as this run
  // lasts, whichever way it ends.
  const SpeakerListening listening(machine.speaker(), listeners);
  machine.set_music_listener(
      [&host, &machine](std::string_view music) { host.music_played(machine.input(), music); });
  if (take != nullptr && take->wants_samples()) host.set_sample_sink(take);

  int status = 0;
  try {
    KavraMain(machine);
    host.finish_after_program(machine.input());
  } catch (const EndOfPlay& end) {
    if (!end.message.empty()) print_end_message(stderr, end);
    status = end.status;
  }
  if (take != nullptr) status = status_after_take(take->finish(host.now_s()), status);
  return status;
}

}  // namespace kavra
