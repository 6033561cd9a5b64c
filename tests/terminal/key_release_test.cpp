// Key release in both tiers: inferred from the end of a key's repeats, and reported by the
// terminal (kitty keyboard protocol), as changes of the emulated keyboard's physical keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_router.h"
#include "frontend/terminal/release_inference.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "support/test_host.h"

namespace kavra::terminal {
namespace {

using Kind = MachineKey::Kind;
// The first flag is Shift and the last is Ctrl.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, false, true};
constexpr std::uint8_t kC = 0x2E;

MachineKey press(std::uint8_t make) {
  return {Kind::kPress, make};
}
MachineKey release(std::uint8_t make) {
  return {Kind::kRelease, make};
}
MachineKey repeat(std::uint8_t make) {
  return {Kind::kRepeat, make};
}

// Writes each change as a sign and a make code: a press of kC is "+46 ", its release "-46 ", a
// repeat "~46 ". The space after each code keeps neighbours apart, and an empty log gives "",
// which is what the tests compare with when nothing may have happened.
std::string describe(const std::vector<MachineKey>& keys) {
  std::string text;
  for (const MachineKey& key : keys) {
    text += key.kind == Kind::kPress ? "+" : key.kind == Kind::kRelease ? "-" : "~";
    text += std::to_string(key.make_code) + " ";
  }
  return text;
}

// Release inference with a log of what it did, on explicit times.
class Inference : public ::testing::Test {
 protected:
  // Passes the key on without advancing the time first, so a test that wants overdue releases
  // logged before the key calls at() itself.
  void type(std::uint8_t make, Modifiers modifiers, double at_s) {
    inference.key(make, modifiers, at_s, log);
  }
  void at(double now_s) { inference.advance_to(now_s, log); }
  // Empties the log as it reads it, so each expectation covers only what happened since the last
  // call. Some tests call it just to drop the presses and repeats that led up to the moment they
  // check.
  std::string taken() {
    std::string text = describe(log);
    log.clear();
    return text;
  }

  ReleaseInference inference;
  std::vector<MachineKey> log;
};

// A key not repeated counts as held for 700 ms; once repeats come, it is released after three
// missed repeats, but never sooner than 100 ms after the last one.
constexpr double kFirstTimeOut_s = 0.7;
constexpr int kMissedRepeats = 3;
constexpr double kShortestTimeOut_s = 0.1;

TEST_F(Inference, TappedKeyIsReleasedWhenItsFirstRepeatIsOverdue) {
  type(scan::kZ, kNone, 10.0);
  EXPECT_EQ(taken(), describe({press(scan::kZ)}));
  at(10.0 + kFirstTimeOut_s - 0.001);
  EXPECT_EQ(taken(), "");
  // The time-out is inclusive: the key is still down at 10.699 s and is released at exactly 10.7
  // s.
  at(10.0 + kFirstTimeOut_s);
  EXPECT_EQ(taken(), describe({release(scan::kZ)}));
  // With no key held there is nothing left to wait for, so the deadline must go back to kNever.
  EXPECT_EQ(inference.deadline_s(), ReleaseInference::kNever);
}

TEST_F(Inference, ShiftedCharacterPressesShiftFirstAndReleasesItLast) {
  type(scan::kZ, kShift, 0.0);
  EXPECT_EQ(taken(), describe({press(scan::kLeftShift), press(scan::kZ)}));
  // One late call has to give both releases, the letter before Shift, so that the letter is never
  // down without its Shift.
  at(5.0);
  EXPECT_EQ(taken(), describe({release(scan::kZ), release(scan::kLeftShift)}));
}

TEST_F(Inference, HeldKeyIsNotCutBeforeTheSlowestCommonFirstRepeat) {
  // X11's default repeat delay is 660 ms, at 25 repeats a second.
  type(scan::kA, kNone, 0.0);
  // 1 ms before the first repeat arrives the key must still be down, which the 700 ms time-out
  // allows by 40 ms.
  at(0.659);
  type(scan::kA, kNone, 0.66);
  for (double t = 0.70; t < 2.0; t += 0.04) {
    // Time is advanced before each repeat is typed, so a time-out shorter than the 40 ms interval
    // would show up as a release in the log.
    at(t);
    type(scan::kA, kNone, t);
  }
  std::string expected = describe({press(scan::kA)});
  // Starts at 0.66 to count the first repeat, typed before the loop above: 1 there and 33 in the
  // loop make the 34 expected here.
  for (double t = 0.66; t < 2.0; t += 0.04) expected += describe({repeat(scan::kA)});
  EXPECT_EQ(taken(), expected);
}

TEST_F(Inference, OnceRepeatsFlowAReleaseFollowsSoonAfterTheLastOne) {
  type(scan::kA, kNone, 0.0);
  type(scan::kA, kNone, 0.5);
  type(scan::kA, kNone, 0.533);
  type(scan::kA, kNone, 0.566);
  taken();
  // Three intervals of 33 ms are less than the shortest time-out of 100 ms.
  at(0.566 + 0.099);
  EXPECT_EQ(taken(), "");
  at(0.566 + 0.1);
  EXPECT_EQ(taken(), describe({release(scan::kA)}));
}

// Repeat rates at which three intervals are more than the 100 ms floor, and one below it.
class InferenceAtRepeatRate : public Inference, public ::testing::WithParamInterface<double> {};

TEST_P(InferenceAtRepeatRate, HeldKeyIsReleasedAfterThreeMissedRepeats) {
  const double interval_s = GetParam();
  type(scan::kA, kNone, 0.0);
  double last_s = 0.5;  // the first repeat
  // The loop ends with last_s one interval past the last key typed; the step back below makes it
  // the time of that key, from which the time-out runs.
  for (; last_s < 1.5; last_s += interval_s) type(scan::kA, kNone, last_s);
  last_s -= interval_s;
  taken();
  // At 0.2 s between repeats this is 0.6 s; at 0.04 s it is 0.12 s, just above the floor. The
  // checks stand 2 ms to either side because adding up the intervals gathers rounding errors.
  const double time_out_s = std::max(kMissedRepeats * interval_s, kShortestTimeOut_s);
  at(last_s + time_out_s - 0.002);
  EXPECT_EQ(taken(), "") << "released too soon";
  at(last_s + time_out_s + 0.002);
  EXPECT_EQ(taken(), describe({release(scan::kA)})) << "held too long";
}

// 25 a second (X11), 20, 15, 10.9 (the PC's), 5 a second; and 30 a second, under the floor.
INSTANTIATE_TEST_SUITE_P(RepeatIntervals, InferenceAtRepeatRate,
                         ::testing::Values(0.04, 0.05, 1.0 / 15, 1.0 / 10.9, 0.2, 1.0 / 30));

// Inference holds one character key at a time. The second key comes at 0.1 s, long before the
// first would time out, so it is the new key that causes the release, and A must be up before
// Shift goes down.
TEST_F(Inference, AnotherKeyReleasesTheHeldOne) {
  type(scan::kA, kNone, 0.0);
  type(scan::kZ, kShift, 0.1);
  EXPECT_EQ(taken(), describe({press(scan::kA), release(scan::kA), press(scan::kLeftShift),
                               press(scan::kZ)}));
}

// 0.15 s is less than the 0.2 s before which a first repeat is not believed, so the second A is
// another tap: the key goes up and down again. The same key after 0.5 s counts as a repeat in the
// tests above.
TEST_F(Inference, SameKeySoonAgainIsANewPressNotARepeat) {
  type(scan::kA, kNone, 0.0);
  type(scan::kA, kNone, 0.15);
  EXPECT_EQ(taken(), describe({press(scan::kA), release(scan::kA), press(scan::kA)}));
}

// The last Z comes without Shift but still continues the hold, so Z is not pressed anew. Shift
// goes up before that repeat, which is therefore unshifted.
TEST_F(Inference, ShiftReleasedDuringAHoldReleasesShiftOnly) {
  type(scan::kZ, kShift, 0.0);
  type(scan::kZ, kShift, 0.5);
  type(scan::kZ, kNone, 0.533);
  EXPECT_EQ(taken(), describe({press(scan::kLeftShift), press(scan::kZ), repeat(scan::kZ),
                               release(scan::kLeftShift), repeat(scan::kZ)}));
}

// KAVRA_RELEASE_MS fixes the first time-out (the settings refuse values out of 50 to 5000);
// the shortest time-out and the earliest repeat never exceed it.
TEST(ReleaseTimingFromEnvironment, AFixedFirstTimeOutStopsTheLearningAndBoundsTheOthers) {
  // In these rows the earliest repeat is half the first time-out but at most 0.2 s: 300 ms gives
  // 0.15 s, while 5000 ms would give 2.5 s and is held to 0.2 s.
  const struct {
    std::optional<int> first_release_ms;
    double first_release_s;
    double shortest_s;
    double earliest_repeat_s;
    bool learn;
  } cases[] = {
      {std::nullopt, 0.7, 0.1, 0.2, true},
      {50, 0.05, 0.05, 0.025, false},
      {300, 0.3, 0.1, 0.15, false},
      {5000, 5.0, 0.1, 0.2, false},
  };
  for (const auto& c : cases) {
    const ReleaseTiming timing = ReleaseInference::timing_from(c.first_release_ms);
    const std::string what = c.first_release_ms ? std::to_string(*c.first_release_ms) : "unset";
    EXPECT_DOUBLE_EQ(timing.first_release_s, c.first_release_s) << what;
    EXPECT_DOUBLE_EQ(timing.shortest_s, c.shortest_s) << what;
    EXPECT_DOUBLE_EQ(timing.earliest_repeat_s, c.earliest_repeat_s) << what;
    EXPECT_EQ(timing.learn, c.learn) << what;
  }
}

TEST(ReleaseTimingFromEnvironment, ALongFirstTimeOutHoldsATappedKeyThatLong) {
  for (const int first_release_ms : {50, 2500, 5000}) {
    ReleaseInference inference(ReleaseInference::timing_from(first_release_ms));
    const double first_release_s = first_release_ms / 1000.0;
    std::vector<MachineKey> log;
    inference.key(scan::kZ, kNone, 1.0, log);
    inference.advance_to(1.0 + first_release_s - 0.001, log);
    EXPECT_EQ(describe(log), describe({press(scan::kZ)})) << first_release_ms;
    inference.advance_to(1.0 + first_release_s, log);
    // The log is not cleared between the two checks, so the press is expected here again.
    EXPECT_EQ(describe(log), describe({press(scan::kZ), release(scan::kZ)})) << first_release_ms;
  }
}

// An event in key code form, for which the reported tier waits for the terminal's own release.
// Events in the kLegacy form are built in full where a test needs them.
KeyEvent coded(std::uint8_t make, Modifiers modifiers, KeyAction action = KeyAction::kPress) {
  return KeyEvent{make, modifiers, action, KeyForm::kKeyCode};
}

TEST(ReportedRelease, ShiftReleasedBeforeTheLetterLeavesTheLetterHeldUntilItsRelease) {
  KeyRouter router(KeyTier::kReported, ReleaseTiming{});
  std::vector<MachineKey> out;
  // The event for Shift itself already carries the Shift modifier, as does the Z after it, yet
  // Left Shift may go down only once.
  router.route(coded(scan::kLeftShift, kShift), 0.0, out);
  router.route(coded(scan::kZ, kShift), 0.1, out);
  router.route(coded(scan::kLeftShift, kNone, KeyAction::kRelease), 0.2, out);
  router.route(coded(scan::kZ, kNone, KeyAction::kRepeat), 0.6, out);
  router.advance_to(5.0, out);  // nothing is inferred in this tier
  router.route(coded(scan::kZ, kNone, KeyAction::kRelease), 6.0, out);
  EXPECT_EQ(describe(out),
            describe({press(scan::kLeftShift), press(scan::kZ), release(scan::kLeftShift),
                      repeat(scan::kZ), release(scan::kZ)}));
}

TEST(ReportedRelease, ModifierWhosePressWasMissedIsPressedBeforeItsKey) {
  KeyRouter router(KeyTier::kReported, ReleaseTiming{});
  std::vector<MachineKey> out;
  // Shift is known here only from the modifiers of Z, so the router has to press it itself, and
  // has to let it go before the unshifted A or that would be typed as a capital.
  router.route(coded(scan::kZ, kShift), 0.0, out);
  router.route(coded(scan::kZ, kNone, KeyAction::kRelease), 0.1, out);
  router.route(coded(scan::kA, kNone), 0.2, out);
  EXPECT_EQ(describe(out), describe({press(scan::kLeftShift), press(scan::kZ), release(scan::kZ),
                                     release(scan::kLeftShift), press(scan::kA)}));
}

TEST(ReportedRelease, ReleaseOfAKeyNeverPressedIsIgnored) {
  KeyRouter router(KeyTier::kReported, ReleaseTiming{});
  std::vector<MachineKey> out;
  router.route(coded(scan::kA, kNone, KeyAction::kRelease), 0.0, out);
  EXPECT_TRUE(out.empty());
}

TEST(ReportedRelease, PlainTextInTheReportedTierStillGetsAnInferredRelease) {
  KeyRouter router(KeyTier::kReported, ReleaseTiming{});
  std::vector<MachineKey> out;
  // No release will be reported for a key in this form, so without inference it would stay down
  // for good.
  router.route(KeyEvent{scan::kA, kNone, KeyAction::kPress, KeyForm::kLegacy}, 0.0, out);
  router.advance_to(1.0, out);
  EXPECT_EQ(describe(out), describe({press(scan::kA), release(scan::kA)}));
}

TEST(KeyRouter, CtrlCAsksToEndAndCtrlZToSuspendInEitherTier) {
  for (KeyTier tier : {KeyTier::kInferred, KeyTier::kReported}) {
    KeyRouter router(tier, ReleaseTiming{});
    std::vector<MachineKey> out;
    // The router answers with a request and leaves the list empty, so the emulated machine sees
    // neither the letter nor Ctrl go down. With no CtrlKeys passed, the letters are those of the
    // US keys.
    EXPECT_EQ(router.route(coded(kC, kCtrl), 0.0, out), KeyRequest::kEnd);
    EXPECT_EQ(router.route(KeyEvent{kC, kCtrl, KeyAction::kPress, KeyForm::kLegacy}, 0.0, out),
              KeyRequest::kEnd);
    EXPECT_EQ(router.route(coded(scan::kZ, kCtrl), 0.0, out), KeyRequest::kSuspend);
    EXPECT_TRUE(out.empty());
  }
}

TEST(KeyRouter, ReleaseAllReleasesEveryHeldKeyInBothTiers) {
  KeyRouter router(KeyTier::kReported, ReleaseTiming{});
  std::vector<MachineKey> out;
  router.route(coded(scan::kLeftShift, kShift), 0.0, out);
  router.route(coded(scan::kZ, kShift), 0.0, out);
  // Puts a key under inference while Shift and Z are held by report. Though it carries no Shift,
  // it does not lift the reported one, which is still there for release_all.
  router.route(KeyEvent{scan::kA, kNone, KeyAction::kPress, KeyForm::kLegacy}, 0.0, out);
  out.clear();
  router.release_all(out);
  EXPECT_EQ(describe(out),
            describe({release(scan::kA), release(scan::kLeftShift), release(scan::kZ)}));
}

// The keyboard's own typematic is off in the terminal: a tapped key types once however
// long it takes to learn it was a tap, and the terminal's repeats type again.
TEST(HostRepeats, TappedKeyTypesOnceAndEachReportedRepeatTypesAgain) {
  kavra::testing::TestHost host;
  MachineOptions options;
  options.typematic = false;
  Machine machine(host, options);
  host.at(0.0, [](MachineInput& pc) { pc.press_key(scan::kA); });
  host.at(0.6, [](MachineInput& pc) { pc.repeat_key(scan::kA); });
  host.at(2.0, [](MachineInput& pc) { pc.release_key(scan::kA); });
  std::string typed;
  // Runs in steps of 50 ms to 3 s, past the release at 2 s, and collects what was typed after each
  // step.
  while (host.now_s() < 3.0) {
    host.wait(machine.input(), host.now_s() + 0.05);
    typed += machine.read_key();
  }
  // One letter for the press and one for the repeat at 0.6 s; the 1.4 s the key stays down after
  // that add none.
  EXPECT_EQ(typed, "aa");
  // The port holds the last scan code, the make code with the break bit set, which shows that the
  // release arrived although it types nothing.
  EXPECT_EQ(machine.keyboard().port_60h(), scan::kA | scan::kBreakBit);
}

}  // namespace
}  // namespace kavra::terminal
