// Release inference learns the terminal's own repeat delay: over the common delays and
// repeat rates, once a few keys have been held a tap is released soon after its first
// repeat would have come, and no held key is ever released while its repeats flow.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/terminal/release_inference.h"

namespace kavra::terminal {
namespace {

constexpr std::uint8_t kA = 0x1E;
constexpr double kStep_s = 0.001;

// A terminal's key repeat: the first repeat after `delay_s`, then `rate_hz` a second.
struct Repeat {
  double delay_s;
  double rate_hz;
};

// Release inference driven like the host drives it, a millisecond at a time, with the
// times at which it let the key go.
class RepeatingTerminal {
 public:
  explicit RepeatingTerminal(ReleaseTiming timing = {}) : inference_(timing) {}

  // The key held for `held_s` (the terminal sending its press and repeats), then released;
  // returns the times the key was taken as released, from the press.
  std::vector<double> hold(Repeat repeat, double held_s) {
    std::vector<double> arrivals{0.0};
    for (double at = repeat.delay_s; at <= held_s; at += 1 / repeat.rate_hz) {
      arrivals.push_back(at);
    }
    last_arrival_s_ = arrivals.back();
    return play(arrivals, held_s);
  }
  // When the last hold's last repeat came, from its press.
  double last_arrival_s() const { return last_arrival_s_; }
  // A tap: the press alone.
  std::vector<double> tap() { return play({0.0}, 0.0); }

 private:
  std::vector<double> play(const std::vector<double>& arrivals, double held_s) {
    const double start = now_;
    std::vector<double> releases;
    std::size_t next = 0;
    // On past the last arrival until the key is released, and a while after.
    for (; now_ < start + held_s + 2.5; now_ += kStep_s) {
      log_.clear();
      if (next < arrivals.size() && now_ >= start + arrivals[next] - kStep_s / 2) {
        inference_.key(kA, {}, now_, log_);
        ++next;
      } else {
        inference_.advance_to(now_, log_);
      }
      for (const MachineKey& key : log_) {
        if (key.kind == MachineKey::Kind::kRelease) releases.push_back(now_ - start);
      }
    }
    return releases;
  }

  ReleaseInference inference_;
  std::vector<MachineKey> log_;
  double now_ = 100.0;
  double last_arrival_s_ = 0;
};

std::string describe(const Repeat& repeat) {
  return "delay " + std::to_string(repeat.delay_s) + " s, " + std::to_string(repeat.rate_hz) +
         " Hz";
}

TEST(RepeatLearning, OverCommonDelaysAndRatesHeldKeysStayAndATapIsReleasedSoon) {
  for (const double delay_s : {0.25, 0.5, 0.66, 0.9}) {
    for (const double rate_hz : {10.0, 15.0, 20.0, 25.0, 30.0, 40.0}) {
      const Repeat repeat{delay_s, rate_hz};
      SCOPED_TRACE(describe(repeat));
      RepeatingTerminal terminal;
      for (int hold = 0; hold < 4; ++hold) {
        const std::vector<double> releases = terminal.hold(repeat, 1.5);
        ASSERT_FALSE(releases.empty()) << "hold " << hold << " never released";
        // Before anything is learned a delay beyond the first time-out cuts the first
        // hold once; never later ones, never twice.
        const bool may_cut = hold == 0 && delay_s > 0.7;
        EXPECT_EQ(releases.size(), may_cut ? 2u : 1u) << "hold " << hold;
        EXPECT_GT(releases.back(), 1.5) << "hold " << hold << " released while repeating";
        EXPECT_LE(releases.back(),
                  terminal.last_arrival_s() + std::max(3 / rate_hz, 0.1) + 3 * kStep_s)
            << "hold " << hold;
      }
      const std::vector<double> tap = terminal.tap();
      ASSERT_EQ(tap.size(), 1u);
      EXPECT_GT(tap[0], delay_s) << "a tap is released before a hold could have repeated";
      EXPECT_LE(tap[0], delay_s + 0.1) << "a tap is released long after its repeat was due";
    }
  }
}

TEST(RepeatLearning, AShorterDelayIsLearnedWithinAFewHoldsAndALongerOneAtOnce) {
  RepeatingTerminal terminal;
  for (int hold = 0; hold < 3; ++hold) terminal.hold({0.9, 25}, 1.5);
  EXPECT_LE(terminal.tap()[0], 1.0);
  for (int hold = 0; hold < 3; ++hold) terminal.hold({0.25, 25}, 1.5);
  EXPECT_LE(terminal.tap()[0], 0.35);
  // Back to the long delay: the first hold is cut once, the next ones not at all.
  EXPECT_EQ(terminal.hold({0.9, 25}, 1.5).size(), 2u);
  EXPECT_EQ(terminal.hold({0.9, 25}, 1.5).size(), 1u);
}

TEST(RepeatLearning, ASecondTapSoonAfterTheFirstTeachesNoDelay) {
  RepeatingTerminal terminal;
  for (int i = 0; i < 5; ++i) terminal.hold({0.3, 1 / 1.5}, 0.3);  // tap, tap again at 0.3 s
  EXPECT_GT(terminal.tap()[0], 0.69) << "double taps taken for repeats";
}

TEST(RepeatLearning, AFixedReleaseTimeIsKept) {
  RepeatingTerminal terminal(ReleaseInference::timing_from(500));
  for (int hold = 0; hold < 3; ++hold) terminal.hold({0.25, 30}, 1.5);
  EXPECT_NEAR(terminal.tap()[0], 0.5, 0.002);
}

}  // namespace
}  // namespace kavra::terminal
