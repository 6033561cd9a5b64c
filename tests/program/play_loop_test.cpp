#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_loop_fixture.h"

namespace kavra::testing {
namespace {

using Strings = std::vector<std::string>;

class PlayLoopTest : public PlayLoopFixture {};

// Press `key` (with Shift when asked) at 0.1 s; the marks are read at 0.25 s.
struct NoteStartCase {
  const char* name;
  bool shift;
  std::uint8_t key;
  const char* music;
  int keyColumn;
  bool sharp;
};

class NoteStartTest : public PlayLoopFixture,
                      public ::testing::WithParamInterface<NoteStartCase> {};

TEST_P(NoteStartTest, PlaysTheMappedNoteAndMarksItsKey) {
  const NoteStartCase& c = GetParam();
  if (c.shift) {
    press(0.05, scan::kLeftShift);
    release(0.3, scan::kLeftShift);
  }
  press(0.1, c.key);
  const int column = c.keyColumn;
  auto naturalTop = attribute_at(0.25, 15, column);
  auto naturalRight = attribute_at(0.25, 18, column + 1);
  auto sharpTop = attribute_at(0.25, 15, column + 1);
  auto sharpBottom = attribute_at(0.25, 16, column + 1);
  auto belowSharp = attribute_at(0.25, 17, column + 1);
  Run(0.4);

  EXPECT_EQ(plays, (Strings{c.music, "mf"}));
  if (c.sharp) {
    EXPECT_EQ(sharpTop(), kSharpMark);
    EXPECT_EQ(sharpBottom(), kSharpMark);
    EXPECT_EQ(belowSharp(), kKeyDrawn);
    EXPECT_EQ(naturalTop(), kKeyDrawn);
  } else {
    EXPECT_EQ(naturalTop(), kNaturalMark);
    EXPECT_EQ(naturalRight(), kNaturalMark);
    EXPECT_EQ(sharpTop(), kNaturalMark);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KeyMap, NoteStartTest,
    ::testing::Values(
        NoteStartCase{"z", false, scan::kZ, "mbmlt32l1o0c", 6, false},
        NoteStartCase{"ShiftZ", true, scan::kZ, "mbmlt32l1o0c#", 6, true},
        NoteStartCase{"ShiftC", true, scan::kZ + 2, "mbmlt32l1o0f", 12, false},
        NoteStartCase{"ShiftU", true, scan::kQ + 6, "mbmlt32l1o3C", 48, false},
        NoteStartCase{"Exclamation", true, scan::k1, "mbmlt32l1o3c#", 48, true},
        NoteStartCase{"ShiftA", true, scan::kA, "mbmlt32l1o1c#", 20, true},
        NoteStartCase{"DoubleQuote", true, scan::kApostrophe, "mbmlt32l1o2f#", 40, true},
        NoteStartCase{"LeftBracket", false, scan::kLeftBracket, "mbmlt32l1o3f", 54, false},
        NoteStartCase{"LeftBrace", true, scan::kLeftBracket, "mbmlt32l1o3f#", 54, true},
        NoteStartCase{"F1", false, scan::kF1, "mbmlt32l1o4b", 74, false},
        NoteStartCase{"ShiftF1", true, scan::kF1, "mbmlt32l1o5c", 76, false},
        NoteStartCase{"ShiftF2", true, scan::kF1 + 1, "mbmlt32l1o5c#", 76, true}),
    [](const ::testing::TestParamInfo<NoteStartCase>& info) { return info.param.name; });

TEST_F(PlayLoopTest, ReleasedNoteStopsOneSecondAfterPressWithSustainOn) {
  press(0.0, scan::kLeftShift);
  press(0.1, scan::kZ);
  release(0.2, scan::kZ);
  release(0.3, scan::kLeftShift);
  auto markAfterRelease = attribute_at(0.35, 15, 7);
  Run(2.1);

  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c#", "mf"}));
  EXPECT_EQ(tone_divisors(), (std::vector<std::uint16_t>{17292}));  // 69 Hz
  ASSERT_FALSE(silence_times().empty());
  EXPECT_GT(silence_times()[0], 1.1 - kTick_s);
  EXPECT_LT(silence_times()[0], 1.2);
  EXPECT_EQ(markAfterRelease(), kKeyDrawn) << "the release unmarks the key";
}

TEST_F(PlayLoopTest, AutoRepeatOnlyRenewsThePressTime) {
  press(0.1, scan::kZ);
  auto versionWhileHeld = std::make_shared<std::uint64_t>(0);
  auto repaintedWhileHeld = std::make_shared<bool>(false);
  at(1.0, [versionWhileHeld](MachineInput& m) { *versionWhileHeld = m.screen().version(); });
  at(2.9, [versionWhileHeld, repaintedWhileHeld](MachineInput& m) {
    *repaintedWhileHeld = m.screen().version() != *versionWhileHeld;
  });
  release(3.0, scan::kZ);
  Run(4.5);

  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
  EXPECT_FALSE(*repaintedWhileHeld);
  ASSERT_FALSE(silence_times().empty());
  // The last repeat came less than a repeat interval before the release.
  EXPECT_GT(silence_times()[0], 3.9 - kTick_s);
  EXPECT_LT(silence_times()[0], 4.15);
}

TEST_F(PlayLoopTest, HeldKeySoundsItsWholeNote) {
  press(0.1, scan::kZ);
  Run(9.0);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
  ASSERT_FALSE(silence_times().empty());
  EXPECT_NEAR(silence_times()[0], 0.1 + 7.72, 0.06);
}

TEST_F(PlayLoopTest, SecondKeyWhileFirstIsHeldStartsTheSecond) {
  press(0.1, scan::kA);
  press(0.3, scan::kZ + 4);  // b
  auto firstKey = attribute_at(0.5, 15, 20);
  auto secondKey = attribute_at(0.5, 15, 14);
  Run(0.6);

  EXPECT_EQ(plays, (Strings{"mbmlt32l1o1c", "mbmlt32l1o0g", "mf"}));
  EXPECT_EQ(tone_divisors().size(), 2u);
  EXPECT_EQ(firstKey(), kKeyDrawn);
  EXPECT_EQ(secondKey(), kNaturalMark);
}

TEST_F(PlayLoopTest, SameKeyAgainAfterItsReleaseStartsANewNote) {
  tap(0.1, scan::kZ);
  tap(0.5, scan::kZ);
  Run(0.8);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mbmlt32l1o0c", "mf"}));
}

TEST_F(PlayLoopTest, SpaceBarUnmarksAndStops) {
  press(0.1, scan::kZ);
  tap(0.3, scan::kSpace);
  auto mark = attribute_at(0.4, 15, 6);
  Run(0.6);

  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
  ASSERT_FALSE(silence_times().empty());
  EXPECT_NEAR(silence_times()[0], 0.3, 0.01);
  EXPECT_EQ(mark(), kKeyDrawn);
}

TEST_F(PlayLoopTest, SpaceBarBeforeAnyNoteDoesNothing) {
  tap(0.1, scan::kSpace);
  auto key = attribute_at(0.3, 15, 6);
  Run(0.4);
  EXPECT_EQ(plays, (Strings{"mf"}));
  EXPECT_EQ(key(), kKeyDrawn);
}

TEST_F(PlayLoopTest, CapsLockHasNoEffect) {
  tap(0.05, scan::kCapsLock);
  press(0.2, scan::kZ);
  auto flags = std::make_shared<int>(-1);
  at(0.3, [this, flags](MachineInput&) { *flags = machine.memory().read(0, 0x417); });
  Run(0.4);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
  EXPECT_EQ(*flags & 0x40, 0);
}

TEST_F(PlayLoopTest, F3EndsWithTheSoundStoppedAndThePointerHidden) {
  press(0.1, scan::kZ);
  Run(0.5);
  EXPECT_NEAR(host.now_s(), 0.5, 0.06);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays.back(), "mf");
  EXPECT_EQ(machine.speaker().entries_held(), 0u);
  host.wait(machine.input(), host.now_s() + 0.1);  // let the speaker be heard falling silent
  ASSERT_EQ(silence_times().size(), 1u);
  EXPECT_NEAR(silence_times()[0], 0.5, 0.06);
  EXPECT_FALSE(machine.mouse_driver().visible());
}

TEST_F(PlayLoopTest, KeysOutsideTheMapAreIgnored) {
  tap(0.1, scan::kGrave);
  tap(0.2, scan::kTab);
  tap(0.3, scan::kF1 + 3);  // F4
  Run(0.5);
  EXPECT_EQ(plays, (Strings{"mf"}));
}

// The time-outs, to the tick. The program reads the clock in whole ticks of 65536 / 1193180 s,
// told in hundredths of a second, and cuts a note off in the first pass whose reading is
// more than the limit past the reading taken at the note's last press. The expected stop is
// worked out here from the clock's readings alone.
class TimeOutTest : public PlayLoopFixture {
 protected:
  static constexpr double kHold_s = 1.0;     // every note, whatever the switches
  static constexpr double kRelease_s = 0.4;  // with sustain off, once the key is up

  float reading_at(double at_s) const { return machine.time_of_day().seconds_since_midnight(at_s); }
  // The start of the first tick after `pressed_s` whose reading is more than `limit_s`
  // past the reading at `pressed_s`.
  double first_tick_past(double pressed_s, double limit_s) const {
    const double then = reading_at(pressed_s);
    double t = pressed_s;
    do {
      t = machine.time_of_day().next_tick_s(t);
    } while (static_cast<double>(reading_at(t)) - then <= limit_s);
    return t;
  }
  // A moment `fraction` of the way into the tick that holds `near_s`, clear of its edges.
  double inside_tick(double near_s, double fraction) const {
    const double start = machine.time_of_day().next_tick_s(near_s) - kTick_s;
    return start + fraction * kTick_s;
  }
  void switch_sustain_off() { click(0.2, 13, 74); }
  // The speaker falls silent at the start of `tick_s`, to the sample frame.
  void expect_first_silence_at(double tick_s) const {
    const std::vector<double> silences = silence_times();
    ASSERT_FALSE(silences.empty());
    EXPECT_GT(silences[0], tick_s - 1.0 / Speaker::kSampleRate_hz) << "a tick early";
    EXPECT_LT(silences[0], tick_s + 0.002) << "late";
  }
};

// The phase of the press within its tick, so the readings fall differently.
class TimeOutPhaseTest : public TimeOutTest, public ::testing::WithParamInterface<double> {};

TEST_P(TimeOutPhaseTest, ReleasedNoteStopsAtTheFirstReadingMoreThanOneSecondAfterItsPress) {
  const double press_s = inside_tick(0.5, GetParam());
  tap(press_s, scan::kZ);
  Run(press_s + 2.0);
  expect_first_silence_at(first_tick_past(press_s, kHold_s));
}

TEST_P(TimeOutPhaseTest, WithSustainOffAReleasedNoteStopsAtTheFirstReadingMoreThanFourTenthsOn) {
  switch_sustain_off();
  const double press_s = inside_tick(1.0, GetParam());
  tap(press_s, scan::kZ);
  Run(press_s + 1.5);
  expect_first_silence_at(first_tick_past(press_s, kRelease_s));
}

INSTANTIATE_TEST_SUITE_P(PressWithinItsTick, TimeOutPhaseTest, ::testing::Values(0.1, 0.5, 0.9));

TEST_F(TimeOutTest, WithSustainOffAHeldKeySoundsUntilFourTenthsAfterItsLastRepeat) {
  switch_sustain_off();
  const double press_s = inside_tick(1.0, 0.3);
  const double release_s = press_s + 2.0;
  press(press_s, scan::kZ);
  release(release_s, scan::kZ);
  Run(release_s + 1.5);
  // The keyboard repeats a held key 0.5 s after its press, then 10.9 times a second.
  double last_repeat_s = press_s + 0.5;
  while (last_repeat_s + 1 / 10.9 < release_s) last_repeat_s += 1 / 10.9;

  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"})) << "the repeats do not restart the note";
  const double expected = first_tick_past(last_repeat_s, kRelease_s);
  ASSERT_GT(expected, release_s);
  expect_first_silence_at(expected);
}

TEST_F(TimeOutTest, WithSustainOnAHeldKeySoundsUntilOneSecondAfterItsLastRepeat) {
  const double press_s = inside_tick(0.5, 0.6);
  const double release_s = press_s + 2.5;
  press(press_s, scan::kZ);
  release(release_s, scan::kZ);
  Run(release_s + 2.0);
  double last_repeat_s = press_s + 0.5;
  while (last_repeat_s + 1 / 10.9 < release_s) last_repeat_s += 1 / 10.9;
  expect_first_silence_at(first_tick_past(last_repeat_s, kHold_s));
}

class PlayLoopAtMidnightTest : public PlayLoopFixture {
 protected:
  PlayLoopAtMidnightTest()
      : PlayLoopFixture(MachineOptions{.start_seconds_since_midnight = 86400.0 - 0.15}) {}
};

// A note started at 23:59:59.9 is still cut off by the 1 s time-out after midnight.
TEST_F(PlayLoopAtMidnightTest, TimeOutStillFiresAfterMidnight) {
  tap(0.05, scan::kZ);
  Run(3.0);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
  ASSERT_FALSE(silence_times().empty());
  EXPECT_GT(silence_times()[0], 1.05 - kTick_s);
  EXPECT_LT(silence_times()[0], 1.2);
}

}  // namespace
}  // namespace kavra::testing
