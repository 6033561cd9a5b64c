/*
 * Feeds queued key changes to the machine, at most one per apply call, and makes the repeats of a
 * held key when the machine does not. Queued changes go before a due repeat, and the repeating key
 * and its next time are set and cleared together.
 */
#include "frontend/midi_key_feed.h"

#include "platform/keyboard.h"
#include "platform/scan_codes.h"

namespace kavra {

void MidiKeyFeed::queue(const std::vector<KeyChange>& changes) {
  pending_.insert(pending_.end(), changes.begin(), changes.end());
}

void MidiKeyFeed::typed(std::uint8_t make_code, bool down) {
  if (!down) {
    released(make_code);
  } else if (!is_modifier_key(make_code)) {
    stop_repeating();
  }
}

bool MidiKeyFeed::apply(MachineInput& machine, double now_s) {
  if (waits(machine)) {
    take_due(now_s);  // dropped: the text that waits stands for the held key
    return false;
  }
  // Loops only past releases of keys already up; the first change that reaches the machine ends
  // the call.
  while (!pending_.empty()) {
    const KeyChange change = pending_.front();
    pending_.pop_front();
    if (change.down) {
      machine.press_key(change.make_code);
      pressed(change.make_code, now_s);
      return true;
    }
    // Stops the repeat even when the machine already has the key up.
    released(change.make_code);
    if (machine.key_down(change.make_code)) {
      machine.release_key(change.make_code);
      return true;
    }
  }
  const std::uint8_t repeat = take_due(now_s);
  if (repeat == 0 || !machine.key_down(repeat)) return false;
  machine.repeat_key(repeat);
  return true;
}

void MidiKeyFeed::release_all() {
  pending_.clear();
  stop_repeating();
}

void MidiKeyFeed::pressed(std::uint8_t make_code, double now_s) {
  // A modifier leaves the key held before it repeating.
  if (repeats_ != Repeats::kByFeed || is_modifier_key(make_code)) return;
  repeating_ = make_code;
  next_repeat_s_ = now_s + Keyboard::kRepeatDelay_s;
}

void MidiKeyFeed::released(std::uint8_t make_code) {
  if (make_code == repeating_) stop_repeating();
}

void MidiKeyFeed::stop_repeating() {
  repeating_ = 0;
  next_repeat_s_ = kNever;
}

std::uint8_t MidiKeyFeed::take_due(double now_s) {
  if (repeating_ == 0 || now_s < next_repeat_s_) return 0;
  next_repeat_s_ += Keyboard::kRepeatInterval_s;
  // With an interval of 0.1 s, a repeat due at 1.0 and taken at 1.05 is next due at 1.1; taken at
  // 1.35, at 1.45.
  if (next_repeat_s_ <= now_s) next_repeat_s_ = now_s + Keyboard::kRepeatInterval_s;
  return repeating_;
}

}  // namespace kavra
