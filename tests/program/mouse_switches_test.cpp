/*
 * Clicks on the two lights and on the exit area while the play loop runs on virtual time. A test
 * first schedules its mouse moves, key presses and screen readings, then calls Run, which returns
 * when the loop has ended, and only then compares what was read. The red light switches sound and
 * sustain together, the green one sustain alone, and a press that touches the exit area ends the
 * loop once the button is up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_loop_fixture.h"

namespace kavra::testing {
namespace {

using Strings = std::vector<std::string>;

constexpr int kLightsRow = 13, kRed = 76, kGreen = 74;

class MouseSwitchesTest : public PlayLoopFixture {
 protected:
  // Both lights' stored attributes at a moment of the run: {red, green}.
  std::function<std::pair<int, int>()> LightsAt(double at_s) {
    // This only schedules the reading. The returned function gives -1 until the run has passed
    // that moment, so call it after Run.
    auto red = AttributeAt(at_s, kLightsRow, kRed);
    auto green = AttributeAt(at_s, kLightsRow, kGreen);
    return [red, green] { return std::pair{red(), green()}; };
  }
};

using Lights = std::pair<int, int>;
const Lights kBothLit{kRedLit, kGreenLit};
const Lights kBothDark{kLightDark, kLightDark};
const Lights kSustainDark{kRedLit, kLightDark};

TEST_F(MouseSwitchesTest, RedClickSwitchesSoundAndSustainOff) {
  Click(0.5, kLightsRow, kRed);
  auto lights = LightsAt(1.0);
  auto pointerShown = std::make_shared<bool>(false);
  At(1.0, [this, pointerShown](MachineInput&) { *pointerShown = machine.mouse_driver().visible(); });
  Tap(1.2, scan::kZ);
  // Read at the moment the key is let go, before the loop has had a pass in which to unmark it.
  auto mark = AttributeAt(1.25, 15, 6);
  Run(1.6);

  EXPECT_EQ(lights(), kBothDark);
  EXPECT_TRUE(*pointerShown) << "the next pass shows the pointer again";
  // The mf is what the loop itself hands over when it ends.
  EXPECT_EQ(plays, (Strings{"mf"})) << "no note is handed over with the sound off";
  EXPECT_EQ(mark(), kNaturalMark) << "the key still marks";
}

TEST_F(MouseSwitchesTest, SecondRedClickSwitchesBothOnAgain) {
  Click(0.5, kLightsRow, kRed);
  Click(1.0, kLightsRow, kRed);
  auto lights = LightsAt(1.5);
  Tap(1.6, scan::kZ);
  Run(1.8);
  EXPECT_EQ(lights(), kBothLit);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
}

TEST_F(MouseSwitchesTest, GreenClickSwitchesSustainOffAndBackOn) {
  Click(0.5, kLightsRow, kGreen);
  auto afterFirst = LightsAt(0.9);
  Tap(1.0, scan::kZ);  // let go at 1.05
  // Late enough that the note has already stopped, so switching sustain on again cannot lengthen
  // it.
  Click(2.0, kLightsRow, kGreen);
  auto afterSecond = LightsAt(2.5);
  Run(2.6);

  EXPECT_EQ(afterFirst(), kSustainDark);
  EXPECT_EQ(afterSecond(), kBothLit);
  ASSERT_FALSE(SilenceTimes().empty());
  // With sustain off the released note stops once 0.4 s have passed since its press.
  EXPECT_GT(SilenceTimes()[0], 1.4 - kTick_s);
  // With sustain on, the note would have lasted a full second after its press, until about 2.0 s.
  EXPECT_LT(SilenceTimes()[0], 1.5);
}

TEST_F(MouseSwitchesTest, GreenClickIsIgnoredWhileSoundIsOff) {
  Click(0.5, kLightsRow, kRed);
  Click(1.0, kLightsRow, kGreen);
  auto lights = LightsAt(1.5);
  Run(1.6);
  EXPECT_EQ(lights(), kBothDark);
}

TEST_F(MouseSwitchesTest, ClickCountsWhereTheButtonIsLetGo) {
  MoveMouse(0.5, kLightsRow, kRed);
  Button(0.6, true);
  MoveMouse(0.7, kLightsRow, 60);
  Button(0.8, false);
  // Read before the second drag begins at 1.1 s, so each drag is judged by itself.
  auto pressedOnLight = LightsAt(1.0);
  MoveMouse(1.1, 10, 40);
  Button(1.2, true);
  MoveMouse(1.3, kLightsRow, kRed);
  Button(1.4, false);
  auto draggedOntoLight = LightsAt(1.6);
  Run(1.7);

  EXPECT_EQ(pressedOnLight(), kBothLit);
  EXPECT_EQ(draggedOntoLight(), kBothDark);
}

TEST_F(MouseSwitchesTest, RightButtonDoesNothing) {
  MoveMouse(0.5, kLightsRow, kRed);
  Button(0.6, true, MouseDriver::Button::kRight);
  Button(0.7, false, MouseDriver::Button::kRight);
  auto lights = LightsAt(1.0);
  Run(1.1);
  EXPECT_EQ(lights(), kBothLit);
}

TEST_F(MouseSwitchesTest, ExitAreaEndsTheLoopOnceTheButtonIsLetGo) {
  MoveMouse(0.5, 23, 70);
  Button(0.6, true);
  Button(1.5, false);
  // No F3 is scheduled, so the loop has to end through the mouse alone.
  Run(-1);
  EXPECT_GE(host.now_s(), 1.5);
  EXPECT_LT(host.now_s(), 1.6);
  EXPECT_EQ(plays, (Strings{"mf"}));
}

TEST_F(MouseSwitchesTest, DragThroughExitAreaAlsoEndsTheLoop) {
  MoveMouse(0.5, 10, 40);
  Button(0.6, true);
  MoveMouse(0.7, 22, 67);  // the panel's top left corner
  // Leaving the area with the button still down does not take the exit back; the loop still ends
  // at the release.
  MoveMouse(0.8, 10, 40);
  Button(1.0, false);
  Run(-1);
  EXPECT_GE(host.now_s(), 1.0);
  EXPECT_LT(host.now_s(), 1.1);
}

// The exit area is rows 22 to 24 by columns 67 to 78: a press on any of its corners ends
// play, and not one cell of the ring around it does.
struct PanelCell {
  int row, column;
};

class ExitAreaCornerTest : public MouseSwitchesTest,
                           public ::testing::WithParamInterface<PanelCell> {};

TEST_P(ExitAreaCornerTest, PressOnTheCornerEndsTheLoop) {
  Click(0.5, GetParam().row, GetParam().column);
  Run(-1);
  // Click lets the button go 0.2 s after its start, so the end cannot come before 0.7 s.
  EXPECT_GE(host.now_s(), 0.7);
  EXPECT_LT(host.now_s(), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Corners, ExitAreaCornerTest,
                         ::testing::Values(PanelCell{22, 67}, PanelCell{22, 78}, PanelCell{24, 67},
                                           PanelCell{24, 78}),
                         [](const ::testing::TestParamInfo<PanelCell>& info) {
                           // Test names may hold only letters, digits and underscores, hence names
                           // such as Row22Column67.
                           return "Row" + std::to_string(info.param.row) + "Column" +
                                  std::to_string(info.param.column);
                         });

TEST_F(MouseSwitchesTest, ClicksOnTheRingAroundTheExitAreaDoNotEndTheLoop) {
  std::vector<PanelCell> ring;
  // Rows 21 and 25 take in the corners of the ring, 28 cells in all; the sides below add the other
  // 6.
  for (int column = 66; column <= 79; ++column) {
    ring.push_back({21, column});
    ring.push_back({25, column});
  }
  for (int row = 22; row <= 24; ++row) {
    ring.push_back({row, 66});
    ring.push_back({row, 79});
  }
  double at_s = 0.5;
  for (const PanelCell& cell : ring) {
    Click(at_s, cell.row, cell.column);
    // A click takes 0.2 s, so each one is over before the pointer moves to the next cell.
    at_s += 0.3;
  }
  // After 34 clicks at_s is about 10.7, which puts F3 at about 10.9 s. A click that ended play
  // would bring the loop back earlier.
  const double end_s = at_s + 0.2;
  Run(end_s);
  EXPECT_GE(host.now_s(), end_s) << "only F3 ended the loop";
}

class NoMouseSwitchesTest : public PlayLoopFixture {
 protected:
  NoMouseSwitchesTest() : PlayLoopFixture(MachineOptions{.mouse_installed = false}) {}
};

// With a mouse the red click would darken the light and keep the note from being played. Here the
// light stays lit, the note is handed over, and the loop runs until F3.
TEST_F(NoMouseSwitchesTest, WithoutAMouseTheKeyboardAlonePlays) {
  Click(0.5, kLightsRow, kRed);
  MoveMouse(1.0, 23, 70);
  Button(1.1, true);
  Tap(1.2, scan::kZ);
  auto red = AttributeAt(1.3, kLightsRow, kRed);
  Run(1.5);
  EXPECT_GE(host.now_s(), 1.5);
  EXPECT_EQ(red(), kRedLit);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
}

}  // namespace
}  // namespace kavra::testing
