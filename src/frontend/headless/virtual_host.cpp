#include "frontend/headless/virtual_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"

namespace kavra {

void VirtualHost::wait(Machine& machine, double deadline_s) {
  machine_ = &machine;
  apply_due(machine);
  double target_s = std::max(deadline_s, now_s_ + kLeastStep_s);
  if (actions_left()) target_s = std::min(target_s, script_.actions[next_action_].at_s());
  // The script's last wait bounds the run; the program never gets past it.
  target_s = std::min(target_s, script_.end_s());
  advance_to(machine, target_s);
  apply_due(machine);
  if (!actions_left() && now_s_ >= script_.end_s()) end_of_script();
}

void VirtualHost::fatal_error(std::string_view message) {
  // The speaker's changes up to now come first, as they happened before the error.
  if (machine_ != nullptr) advance_to(*machine_, now_s_);
  transcript_.error(now_s_, message);
  transcript_.flush();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

void VirtualHost::music_played(Machine& machine, std::string_view music) {
  advance_to(machine, now_s_);
  transcript_.play(now_s_, music);
}

void VirtualHost::finish_after_program(Machine& machine) {
  advance_to(machine, now_s_);
  transcript_.exit(now_s_);
  program_running_ = false;
  while (actions_left()) {
    advance_to(machine, script_.actions[next_action_].at_s());
    apply_due(machine);
  }
  advance_to(machine, script_.end_s());
  transcript_.flush();
}

void VirtualHost::advance_to(Machine& machine, double target_s) {
  target_s = std::max(target_s, now_s_);
  // Sample periods that have fully passed by the target; the tiny allowance keeps a time
  // such as 0.1 s, which doubles hold a hair below 4800 periods, on its exact sample.
  const auto target_frame =
      static_cast<std::uint64_t>(std::floor(target_s * ToneGenerator::kSampleRate_hz + 1e-6));
  ToneGenerator& tones = machine.tones();
  const std::uint64_t done = tones.frames_rendered();
  // Advancing by no frames still tells the listener of changes made at the current frame,
  // so a stop just before the program ends is written before "exit".
  if (target_frame >= done) tones.advance(static_cast<std::size_t>(target_frame - done));
  now_s_ = target_s;
}

void VirtualHost::apply_due(Machine& machine) {
  while (actions_left() && script_.actions[next_action_].at_s() <= now_s_) {
    apply(machine, script_.actions[next_action_]);
    ++next_action_;
  }
}

void VirtualHost::apply(Machine& machine, const ScriptAction& action) {
  using Kind = ScriptAction::Kind;
  if (action.kind == Kind::kScreen) {
    transcript_.screen(now_s_, machine.screen());
    return;
  }
  if (!program_running_) return;  // nobody is left to take the input
  switch (action.kind) {
    case Kind::kPress:
      machine.press_key(action.make_code);
      break;
    case Kind::kRelease:
      machine.release_key(action.make_code);
      break;
    case Kind::kMoveMouse:
      machine.move_mouse_to_cell(action.row, action.column);
      break;
    case Kind::kLeftDown:
    case Kind::kLeftUp:
      machine.set_mouse_button(MouseDriver::Button::kLeft, action.kind == Kind::kLeftDown);
      break;
    case Kind::kRightDown:
    case Kind::kRightUp:
      machine.set_mouse_button(MouseDriver::Button::kRight, action.kind == Kind::kRightDown);
      break;
    case Kind::kScreen:
      break;
  }
}

void VirtualHost::end_of_script() {
  transcript_.end(now_s_);
  transcript_.flush();
  std::exit(0);
}

}  // namespace kavra
