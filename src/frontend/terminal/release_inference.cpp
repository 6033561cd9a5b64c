#include "frontend/terminal/release_inference.h"

#include <algorithm>

#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

// The slowest repeat rate of any common keyboard setting is well above 5 a second: two
// arrivals this close are a stream of repeats, not two presses.
constexpr double kLongestRepeatInterval_s = 0.2;
// A late first repeat comes at most this long after its press.
constexpr double kLongestDelay_s = 2.0;
// The margin over the learned delay: delivery jitter, and a little more for long delays.
constexpr double kDelayMargin_s = 0.06;
constexpr double kDelayMarginShare = 0.1;
constexpr double kLongestFirstTimeout_s = 5.0;

void push(std::vector<MachineKey>& out, MachineKey::Kind kind, std::uint8_t make_code) {
  out.push_back(MachineKey{kind, make_code});
}

}  // namespace

ReleaseInference::Timing ReleaseInference::timing_from(std::optional<int> first_release_ms) {
  Timing timing;
  if (!first_release_ms) return timing;
  timing.first_release_s = *first_release_ms / 1000.0;
  timing.shortest_s = std::min(timing.shortest_s, timing.first_release_s);
  timing.earliest_repeat_s = std::min(timing.earliest_repeat_s, timing.first_release_s / 2);
  timing.learn = false;
  return timing;
}

void ReleaseInference::key(std::uint8_t make_code, Modifiers modifiers, double now_s,
                           std::vector<MachineKey>& out) {
  advance_to(now_s, out);
  const double since_last_s = now_s - last_seen_s_;
  const bool repeat =
      held_ == make_code && (repeats_seen_ || now_s - pressed_s_ >= timing_.earliest_repeat_s ||
                             (late_repeat_ && since_last_s <= kLongestRepeatInterval_s));
  if (repeat) {
    // A first repeat's delay is learned once the next arrival, at repeat pace, shows a
    // stream of repeats (a second tap soon after the first shows none).
    if (unconfirmed_delay_s_ > 0 && since_last_s <= kLongestRepeatInterval_s) {
      learn_delay(unconfirmed_delay_s_);
      unconfirmed_delay_s_ = 0;
    } else {
      unconfirmed_delay_s_ = repeats_seen_ ? 0 : now_s - pressed_s_;
    }
    late_repeat_ = false;
    last_seen_s_ = now_s;
    repeats_seen_ = true;
    timeout_s_ = std::clamp(timing_.repeat_intervals * since_last_s, timing_.shortest_s,
                            std::max(timing_.first_release_s, first_timeout_s()));
    set_modifiers(modifiers, out);
    push(out, MachineKey::Kind::kRepeat, make_code);
    return;
  }
  // The key released when its first repeat was overdue, again: perhaps that repeat, late
  // (a repeat delay longer than the time-out); a repeat at repeat pace will tell.
  const bool maybe_late =
      overdue_key_ == make_code && held_ == 0 && now_s - overdue_pressed_s_ <= kLongestDelay_s;
  unconfirmed_delay_s_ = maybe_late ? now_s - overdue_pressed_s_ : 0;
  overdue_key_ = 0;
  release_held(out);
  set_modifiers(modifiers, out);
  push(out, MachineKey::Kind::kPress, make_code);
  held_ = make_code;
  pressed_s_ = last_seen_s_ = now_s;
  timeout_s_ = first_timeout_s();
  repeats_seen_ = false;
  late_repeat_ = maybe_late;
}

double ReleaseInference::first_timeout_s() const {
  if (!timing_.learn || delays_seen_ == 0) return timing_.first_release_s;
  const std::size_t kept = std::min(delays_seen_, kDelaysKept);
  const double longest = *std::max_element(delays_s_.begin(), delays_s_.begin() + kept);
  return std::min(longest + std::max(kDelayMargin_s, kDelayMarginShare * longest),
                  kLongestFirstTimeout_s);
}

void ReleaseInference::learn_delay(double delay_s) {
  delays_s_[delays_seen_ % kDelaysKept] = delay_s;
  ++delays_seen_;
}

void ReleaseInference::release(std::uint8_t make_code, std::vector<MachineKey>& out) {
  if (held_ != make_code) return;
  release_held(out);
  set_modifiers({}, out);
}

void ReleaseInference::advance_to(double now_s, std::vector<MachineKey>& out) {
  if (held_ == 0 || now_s < deadline_s()) return;
  if (!repeats_seen_) {
    overdue_key_ = held_;
    overdue_pressed_s_ = pressed_s_;
  }
  // The key goes up before its modifiers, as fingers usually leave them.
  release_held(out);
  set_modifiers({}, out);
}

double ReleaseInference::deadline_s() const {
  return held_ == 0 ? kNever : last_seen_s_ + timeout_s_;
}

void ReleaseInference::release_all(std::vector<MachineKey>& out) {
  release_held(out);
  set_modifiers({}, out);
}

void ReleaseInference::release_held(std::vector<MachineKey>& out) {
  if (held_ == 0) return;
  push(out, MachineKey::Kind::kRelease, held_);
  held_ = 0;
}

void ReleaseInference::set_modifiers(Modifiers wanted, std::vector<MachineKey>& out) {
  auto change = [&](bool& down, bool want, std::uint8_t make_code) {
    if (down == want) return;
    push(out, want ? MachineKey::Kind::kPress : MachineKey::Kind::kRelease, make_code);
    down = want;
  };
  change(modifiers_down_.shift, wanted.shift, scan::kLeftShift);
  change(modifiers_down_.ctrl, wanted.ctrl, scan::kCtrl);
  change(modifiers_down_.alt, wanted.alt, scan::kAlt);
}

}  // namespace kavra::terminal
