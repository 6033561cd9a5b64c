#pragma once

#include <cstddef>
#include <string_view>

#include "frontend/headless/script.h"
#include "frontend/headless/transcript.h"
#include "platform/host.h"

namespace kavra {

class MachineInput;

// The headless host: virtual time that jumps straight to the next deadline or scripted
// action, input taken from the script, and the sound clock run along with virtual time.
// When the script runs out while the program still runs, it writes "end" and ends the
// process with status 0; the error report writes "error" and ends it with status 1.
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
  // Writes the error line, flushes, reports `message` on standard error, exits with 1.
  [[noreturn]] void fatal_error(std::string_view message) override;

  // Writes the play line for a music string handed to the note player, after the
  // speaker's changes up to now (a stop just before it comes first).
  void music_played(MachineInput& input, std::string_view music);

  // After the program returned: writes "exit", then runs the rest of the script with the
  // program gone (screen dumps show the screen as it was left; input does nothing).
  void finish_after_program(MachineInput& input);

 private:
  // Runs the sound clock up to `target_s`, then sets virtual time to it.
  void advance_to(MachineInput& input, double target_s);
  // Applies every action due at the current time, in script order.
  void apply_due(MachineInput& input);
  void apply(MachineInput& input, const ScriptAction& action);
  bool actions_left() const { return next_action_ < script_.actions.size(); }
  [[noreturn]] void end_of_script();

  const Script& script_;
  Transcript& transcript_;
  double least_step_s_;
  double now_s_ = 0;
  MachineInput* input_ = nullptr;  // the machine of the last wait, for the error report
  std::size_t next_action_ = 0;
  bool program_running_ = true;
};

}  // namespace kavra
