/*
 * Turns signals or an ending key into either an exception that ends play at once or a series of
 * typed end keys, pressed and released on alternate calls of end_key.
 */
#include "frontend/play_ending.h"

#include <signal.h>

#include "platform/end_of_play.h"

namespace kavra {

bool PlayEnding::take_signals(bool interrupted, int ending_signal, double now_s) {
  int ends_by = ending_signal;
  if (ends_by == 0 && interrupted && ending_) ends_by = SIGINT;  // asked again: now
  if (ends_by != 0) {
    // The exit code is 128 plus the signal number, so SIGINT (2) gives 130.
    throw EndOfPlay(EndOfPlay::Cause::kSignal, 128 + ends_by, "", ends_by);
  }
  return interrupted && begin(now_s);
}

bool PlayEnding::begin(double now_s) {
  if (ending_) return false;
  ending_ = true;
  next_key_s_ = now_s;
  return true;
}

std::optional<PlayEnding::KeyChange> PlayEnding::end_key(double now_s, bool keyboard_idle) {
  // A release ignores the idle check, so a pressed key always comes up.
  if (key_down_) {
    key_down_ = false;
    return KeyChange{kEndKey, false};
  }
  if (!ending_ || now_s < next_key_s_ || !keyboard_idle) return std::nullopt;
  key_down_ = true;
  next_key_s_ = now_s + kEndKeyInterval_s;
  return KeyChange{kEndKey, true};
}

double PlayEnding::wake_s(double now_s) const {
  if (key_down_) return now_s;
  if (ending_ && next_key_s_ > now_s) return next_key_s_;
  return kNever;
}

}  // namespace kavra
