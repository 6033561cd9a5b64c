#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "frontend/replay/script.h"
#include "frontend/transcript.h"
#include "midi/midi_keyboard.h"
#include "midi/speaker_to_midi.h"
#include "platform/host.h"
#include "platform/sample_sink.h"

namespace kavra {

class MachineInput;

// The scripted replay's host (kavra --script, and the page's takes): virtual time that jumps
// straight to the next deadline or scripted action, input taken from the script, and the sound
// clock run along with virtual time. When the script runs out while the program still runs, it
// writes "end" and ends play with status 0 (EndOfPlay from its wait); the error report writes
// "error" (status 1).
class VirtualHost : public Host {
 public:
  // Each wait moves virtual time on by at least this much (one pass of a program that
  // polls without waiting).
  static constexpr double kLeastStep_s = 1e-6;

  VirtualHost(const Script& script, Transcript& transcript, double least_step_s = kLeastStep_s)
      : script_(script), transcript_(transcript), least_step_s_(least_step_s) {}

  // Virtual seconds since the start.
  double now_s() override { return now_s_; }
  // Applies the actions due, then moves virtual time on (at least the least step) to the
  // deadline, the next action or the next change the machine makes by itself, whichever
  // comes first, and applies what fell due.
  void wait(MachineInput& input, double deadline_s) override;
  // Writes the error line (after the speaker's changes up to now) and flushes.
  void report_error(std::string_view message) override;

  // Writes the play line for a music string handed to the note player, after the
  // speaker's changes up to now (a stop just before it comes first).
  void music_played(MachineInput& input, std::string_view music);

  // Renders the sound into `sink` as virtual time passes (for --wav); without one the
  // sound clock only advances. Not owned.
  void set_sample_sink(SampleSink* sink) { sample_sink_ = sink; }
  // MIDI of the run: the script's midi lines play keys on `channel` (0-15), and `out`, when
  // not null, is finished (its all-off messages written) before the run's exit, end or
  // error line, as a port is before it closes.
  void set_midi(SpeakerToMidi* out, int channel) {
    midi_out_ = out;
    midi_keyboard_ = MidiKeyboard(channel);
  }

  // After the program returned: writes "exit", then runs the rest of the script with the
  // program gone (screen dumps show the screen as it was left; input does nothing).
  void finish_after_program(MachineInput& input);

 private:
  static constexpr std::size_t kRenderChunkFrames = 16384;

  // Runs the sound clock up to `target_s`, then sets virtual time to it.
  void advance_to(MachineInput& input, double target_s);
  // Applies every action due at the current time, in script order.
  void apply_due(MachineInput& input);
  void apply(MachineInput& input, const ScriptAction& action);
  bool actions_left() const { return next_action_ < script_.actions.size(); }
  // Writes "end", flushes and ends play (EndOfPlay, status 0).
  [[noreturn]] void end_of_script();
  void play_midi(MachineInput& input, const ScriptAction& action);
  // Writes the MIDI stream's last messages at the current time.
  void finish_midi(MachineInput& input);

  const Script& script_;
  Transcript& transcript_;
  double least_step_s_;
  double now_s_ = 0;
  MachineInput* input_ = nullptr;  // the machine of the last wait, for the error report
  std::size_t next_action_ = 0;
  bool program_running_ = true;
  SampleSink* sample_sink_ = nullptr;
  std::vector<std::int16_t> rendered_;
  SpeakerToMidi* midi_out_ = nullptr;
  MidiKeyboard midi_keyboard_{0};
  std::vector<KeyChange> key_changes_;
};

}  // namespace kavra
