#include "frontend/terminal/release_inference.h"

#include <algorithm>
#include <charconv>

#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

void push(std::vector<MachineKey>& out, MachineKey::Kind kind, std::uint8_t make_code) {
  out.push_back(MachineKey{kind, make_code});
}

}  // namespace

ReleaseInference::Timing ReleaseInference::timing_from(std::optional<std::string_view> text) {
  Timing timing;
  if (!text) return timing;
  int milliseconds = 0;
  const auto [end, error] =
      std::from_chars(text->data(), text->data() + text->size(), milliseconds);
  if (error != std::errc{} || end != text->data() + text->size()) return timing;
  if (milliseconds < 50 || milliseconds > 5000) return timing;
  timing.first_s = milliseconds / 1000.0;
  timing.shortest_s = std::min(timing.shortest_s, timing.first_s);
  timing.earliest_repeat_s = std::min(timing.earliest_repeat_s, timing.first_s / 2);
  return timing;
}

void ReleaseInference::key(std::uint8_t make_code, Modifiers modifiers, double now_s,
                           std::vector<MachineKey>& out) {
  advance_to(now_s, out);
  const bool repeat =
      held_ == make_code && (repeats_seen_ || now_s - pressed_s_ >= timing_.earliest_repeat_s);
  if (repeat) {
    const double interval = now_s - last_seen_s_;
    last_seen_s_ = now_s;
    repeats_seen_ = true;
    timeout_s_ =
        std::clamp(timing_.repeat_intervals * interval, timing_.shortest_s, timing_.first_s);
    set_modifiers(modifiers, out);
    push(out, MachineKey::Kind::kRepeat, make_code);
    return;
  }
  release_held(out);
  set_modifiers(modifiers, out);
  push(out, MachineKey::Kind::kPress, make_code);
  held_ = make_code;
  pressed_s_ = last_seen_s_ = now_s;
  timeout_s_ = timing_.first_s;
  repeats_seen_ = false;
}

void ReleaseInference::release(std::uint8_t make_code, std::vector<MachineKey>& out) {
  if (held_ != make_code) return;
  release_held(out);
  set_modifiers({}, out);
}

void ReleaseInference::advance_to(double now_s, std::vector<MachineKey>& out) {
  if (held_ == 0 || now_s < deadline_s()) return;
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
