#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "frontend/first_release.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/machine_key.h"

namespace kavra::terminal {

// The time-outs of release inference (see ReleaseInference).
struct ReleaseTiming {
  // Time-out from a press to its first repeat.
  double first_release_s = FirstRelease::kDefaultMs / 1000.0;
  // Once repeats flow, the time-out is this many repeat intervals...
  double repeat_intervals = 3.0;
  // ...but never shorter than this.
  double shortest_s = 0.1;
  // The same key again sooner than this after its press is a new press, not a repeat
  // (no common repeat delay is this short).
  double earliest_repeat_s = 0.2;
  // Whether the first time-out follows this terminal's own repeat delay, learned from the
  // repeats it sends; off when KAVRA_RELEASE_MS fixes the time-out.
  bool learn = true;
};

// Key release for terminals that report only presses. A held key reaches us as its press,
// then, after the system's repeat delay, as a stream of repeats; so a key counts as held
// until its repeat is overdue. Before the first repeat the time-out must outlast the common
// repeat delays (X11 660 ms, KDE 600 ms, GNOME 500 ms, macOS 225-500 ms, the Linux
// console 250 ms), so a held key is never cut between its press and its first repeat; once
// repeats flow, a few repeat intervals are enough. Each held key teaches the terminal's own
// first-repeat delay (a first repeat that a stream of repeats follows, or one that came
// after its key was already taken as released); from then on the first time-out is the
// longest of the last few delays seen plus a margin, so a tap is released soon after the
// moment its repeat would have come, and a long delay no longer cuts a held note. Shift, Ctrl and
// Alt are pressed as real keys around the key that needs them, so the emulated keyboard types what
// the terminal typed.
class ReleaseInference {
 public:
  using Timing = ReleaseTiming;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // The timing with the first time-out fixed at `first_release_ms` (KAVRA_RELEASE_MS, from
  // FirstRelease::kShortestMs to kLongestMs) when it is given; otherwise the default,
  // learning the terminal's delay.
  static Timing timing_from(std::optional<int> first_release_ms);

  explicit ReleaseInference(Timing timing = Timing{}) : timing_(timing) {}

  // The terminal typed the key with these modifiers at `now_s`. Appends the key changes
  // that make the emulated keyboard type the same: modifier keys first, then the key; a
  // repeat of the held key becomes a repeat.
  void key(std::uint8_t make_code, Modifiers modifiers, double now_s, std::vector<MachineKey>& out);
  // The terminal reported the key's release after all.
  void release(std::uint8_t make_code, std::vector<MachineKey>& out);
  // Releases the held key (then its modifiers) once its repeat is overdue at `now_s`.
  void advance_to(double now_s, std::vector<MachineKey>& out);
  // When the held key counts as released; kNever when none is held.
  double deadline_s() const;
  // Releases everything held.
  void release_all(std::vector<MachineKey>& out);

  std::uint8_t held_key() const { return held_; }
  const Timing& timing() const { return timing_; }
  // The time-out from a press to its first repeat now: the learned delay with its margin,
  // or timing().first_release_s before anything was learned.
  double first_timeout_s() const;

 private:
  void set_modifiers(Modifiers wanted, std::vector<MachineKey>& out);
  void release_held(std::vector<MachineKey>& out);
  // A first-repeat delay, once a repeat at repeat pace has confirmed it.
  void learn_delay(double delay_s);

  Timing timing_;
  std::uint8_t held_ = 0;  // make code of the key taken as held, 0 for none
  Modifiers modifiers_down_;
  double pressed_s_ = 0;
  double last_seen_s_ = 0;
  double timeout_s_ = 0;
  bool repeats_seen_ = false;

  // What the first repeats taught (see the class comment).
  static constexpr std::size_t kDelaysKept = 3;
  std::array<double, kDelaysKept> delays_s_{};
  std::size_t delays_seen_ = 0;
  double unconfirmed_delay_s_ = 0;  // a first repeat's delay, 0 when none waits
  // The key last released because its first repeat was overdue, and when it was pressed: it
  // coming again soon may be that repeat, late.
  std::uint8_t overdue_key_ = 0;
  double overdue_pressed_s_ = 0;
  // The held key's press was such a late repeat: its next arrival at repeat pace repeats it.
  bool late_repeat_ = false;
};

}  // namespace kavra::terminal
