#include "frontend/replay/virtual_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/replay/script_input.h"
#include "platform/end_of_play.h"
#include "platform/machine_input.h"

namespace kavra {

void VirtualHost::wait(MachineInput& input, double deadline_s) {
  input_ = &input;
  apply_due(input);
  double target_s = std::max(deadline_s, now_s_ + least_step_s_);
  // Time never jumps past a moment at which the machine changes by itself (a clock tick,
  // an auto-repeat): the program sees each change at the moment it happens, whether it
  // waits for it or polls through.
  const double machine_change_s = input.next_change_s(now_s_);
  if (machine_change_s > now_s_) target_s = std::min(target_s, machine_change_s);
  if (actions_left()) target_s = std::min(target_s, script_.actions[next_action_].at_s());
  // The script's last wait bounds the run; the program never gets past it.
  target_s = std::min(target_s, script_.end_s());
  advance_to(input, target_s);
  apply_due(input);
  if (!actions_left() && now_s_ >= script_.end_s()) end_of_script();
}

void VirtualHost::report_error(std::string_view message) {
  // The speaker's changes up to now come first, as they happened before the error.
  if (input_ != nullptr) {
    advance_to(*input_, now_s_);
    finish_midi(*input_);
  }
  transcript_.error(now_s_, message);
  transcript_.flush();
}

void VirtualHost::music_played(MachineInput& input, std::string_view music) {
  advance_to(input, now_s_);
  transcript_.play(now_s_, music);
}

void VirtualHost::finish_after_program(MachineInput& input) {
  advance_to(input, now_s_);
  finish_midi(input);
  transcript_.exit(now_s_);
  program_running_ = false;
  while (actions_left()) {
    advance_to(input, script_.actions[next_action_].at_s());
    apply_due(input);
  }
  advance_to(input, script_.end_s());
  transcript_.flush();
}

void VirtualHost::advance_to(MachineInput& input, double target_s) {
  target_s = std::max(target_s, now_s_);
  // Sample periods that have fully passed by the target; the tiny allowance keeps a time
  // such as 0.1 s, which doubles hold a hair below 4800 periods, on its exact sample.
  const auto target_frame =
      static_cast<std::uint64_t>(std::floor(target_s * Speaker::kSampleRate_hz + 1e-6));
  Speaker& speaker = input.speaker();
  const std::uint64_t done = speaker.frames_rendered();
  // Advancing by no frames still tells the listener of changes made at the current frame,
  // so a stop just before the program ends is written before "exit".
  if (target_frame >= done && sample_sink_ == nullptr) {
    speaker.advance(static_cast<std::size_t>(target_frame - done));
  } else if (target_frame >= done) {
    // The same render as the sound card's, a chunk at a time; a zero-frame render still
    // tells the listener of changes made at the current frame.
    rendered_.resize(kRenderChunkFrames);
    std::uint64_t left = target_frame - done;
    do {
      const std::size_t frames =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, kRenderChunkFrames));
      speaker.render(rendered_.data(), frames);
      sample_sink_->take_samples(rendered_.data(), frames);
      left -= frames;
    } while (left > 0);
  }
  now_s_ = target_s;
}

void VirtualHost::apply_due(MachineInput& input) {
  while (actions_left() && script_.actions[next_action_].at_s() <= now_s_) {
    apply(input, script_.actions[next_action_]);
    ++next_action_;
  }
}

void VirtualHost::apply(MachineInput& input, const ScriptAction& action) {
  using Kind = ScriptAction::Kind;
  if (action.kind == Kind::kScreen) {
    transcript_.screen(now_s_, input.screen());
    return;
  }
  if (!program_running_) return;  // nobody is left to take the input
  if (apply_key_or_mouse_line(input, action)) return;
  if (action.kind == Kind::kMidiOn || action.kind == Kind::kMidiOff) play_midi(input, action);
}

void VirtualHost::play_midi(MachineInput& input, const ScriptAction& action) {
  const int channel = midi_keyboard_.channel();
  const MidiMessage message = action.kind == ScriptAction::Kind::kMidiOn
                                  ? note_on(channel, action.note, action.velocity)
                                  : note_off(channel, action.note);
  key_changes_.clear();
  midi_keyboard_.take(message, key_changes_);
  for (const KeyChange& change : key_changes_) {
    if (change.down) {
      input.press_key(change.make_code);
    } else {
      input.release_key(change.make_code);
    }
  }
}

void VirtualHost::finish_midi(MachineInput& input) {
  if (midi_out_ != nullptr) midi_out_->finish(input.speaker().frames_rendered());
}

void VirtualHost::end_of_script() {
  if (input_ != nullptr) finish_midi(*input_);
  transcript_.end(now_s_);
  transcript_.flush();
  throw EndOfPlay(EndOfPlay::Cause::kScriptEnded, 0);
}

}  // namespace kavra
