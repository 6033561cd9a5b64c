#pragma once

#include <cstdint>
#include <limits>

#include "platform/keyboard.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {

// The repeats of a key that MIDI holds. The terminal host turns the machine's typematic off
// (the terminal's own repeats tell a held key from a tap), so a key held by MIDI would never
// repeat and the organ would end its note by the 1 s rule. This makes the repeats a PC's
// typematic would: the most recently pressed key repeats kRepeatDelay_s after its press,
// then every kRepeatInterval_s, until it goes up or another key goes down.
class MidiKeyRepeat {
 public:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // A key goes down (by MIDI or typed): a MIDI key starts repeating, any other key stops
  // the one that repeated, as the typematic repeats only the last key pressed. Modifier
  // keys change nothing.
  void pressed(std::uint8_t make_code, bool by_midi, double now_s) {
    if (is_modifier_key(make_code)) return;
    repeating_ = by_midi ? make_code : 0;
    next_repeat_s_ = by_midi ? now_s + Keyboard::kRepeatDelay_s : kNever;
  }
  void released(std::uint8_t make_code) {
    if (make_code == repeating_) stop();
  }
  void stop() {
    repeating_ = 0;
    next_repeat_s_ = kNever;
  }
  // The key to repeat now, or 0; the next repeat is scheduled from the due one, or from
  // now when the host was away longer than a repeat (repeats are not made up for).
  std::uint8_t take_due(double now_s) {
    if (repeating_ == 0 || now_s < next_repeat_s_) return 0;
    next_repeat_s_ += Keyboard::kRepeatInterval_s;
    if (next_repeat_s_ <= now_s) next_repeat_s_ = now_s + Keyboard::kRepeatInterval_s;
    return repeating_;
  }
  // When the next repeat is due: a deadline for the host's wait.
  double deadline_s() const { return next_repeat_s_; }

 private:
  std::uint8_t repeating_ = 0;
  double next_repeat_s_ = kNever;
};

}  // namespace kavra::terminal
