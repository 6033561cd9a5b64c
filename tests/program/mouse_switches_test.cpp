/*
 * Plays timed mouse and key events into the running play loop and checks the red and green lights,
 * the notes handed over and when the loop ends. Events and screen readings are scheduled first,
 * then Run plays them through, and only afterwards are the readings looked at. Red switches sound
 * and sustain together, green switches sustain alone, and the exit area ends play. Run is given an
 * end time where the loop must still be going by then, and -1 where the mouse has to end it.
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
  std::function<std::pair<int, int>()> lights_at(double at_s) {
    // Each call books a reading for the given moment, so this has to come before Run; the function
    // returned gives the colours once Run is over.
    auto red = attribute_at(at_s, kLightsRow, kRed);
    auto green = attribute_at(at_s, kLightsRow, kGreen);
    return [red, green] { return std::pair{red(), green()}; };
  }
};

using Lights = std::pair<int, int>;
const Lights kBothLit{kRedLit, kGreenLit};
const Lights kBothDark{kLightDark, kLightDark};
const Lights kSustainDark{kRedLit, kLightDark};

TEST_F(MouseSwitchesTest, RedClickSwitchesSoundAndSustainOff) {
  click(0.5, kLightsRow, kRed);
  auto lights = lights_at(1.0);
  // The flag is shared with the scheduled callback, which fills it in during Run.
  auto pointerShown = std::make_shared<bool>(false);
  at(1.0,
     [this, pointerShown](MachineInput&) { *pointerShown = machine.mouse_driver().visible(); });
  tap(1.2, scan::kZ);
  auto mark = attribute_at(1.25, 15, 6);
  Run(1.6);

  EXPECT_EQ(lights(), kBothDark);
  EXPECT_TRUE(*pointerShown) << "the next pass shows the pointer again";
  EXPECT_EQ(plays, (Strings{"mf"})) << "no note is handed over with the sound off";
  EXPECT_EQ(mark(), kNaturalMark) << "the key still marks";
}

TEST_F(MouseSwitchesTest, SecondRedClickSwitchesBothOnAgain) {
  click(0.5, kLightsRow, kRed);
  click(1.0, kLightsRow, kRed);
  auto lights = lights_at(1.5);
  tap(1.6, scan::kZ);
  Run(1.8);
  EXPECT_EQ(lights(), kBothLit);
  // The second string stands alone when no note is played, so the first one is the note of the
  // tapped key.
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
}

TEST_F(MouseSwitchesTest, GreenClickSwitchesSustainOffAndBackOn) {
  click(0.5, kLightsRow, kGreen);
  auto afterFirst = lights_at(0.9);
  tap(1.0, scan::kZ);  // released at 1.05
  click(2.0, kLightsRow, kGreen);
  auto afterSecond = lights_at(2.5);
  Run(2.6);

  EXPECT_EQ(afterFirst(), kSustainDark);
  EXPECT_EQ(afterSecond(), kBothLit);
  ASSERT_FALSE(silence_times().empty());
  // With sustain off the released note stops once 0.4 s have passed since its press.
  EXPECT_GT(silence_times()[0], 1.4 - kTick_s);
  EXPECT_LT(silence_times()[0], 1.5);
}

// The red click has already darkened both lights; a green click that still worked would light the
// green one again.
TEST_F(MouseSwitchesTest, GreenClickIsIgnoredWhileSoundIsOff) {
  click(0.5, kLightsRow, kRed);
  click(1.0, kLightsRow, kGreen);
  auto lights = lights_at(1.5);
  Run(1.6);
  EXPECT_EQ(lights(), kBothDark);
}

// Two drags in one run: the first starts on the red light and ends at column 60, changing nothing;
// the second starts at row 10, column 40 and ends on the light, switching both off.
TEST_F(MouseSwitchesTest, ClickCountsWhereTheButtonIsReleased) {
  move_mouse(0.5, kLightsRow, kRed);
  button(0.6, true);
  move_mouse(0.7, kLightsRow, 60);
  button(0.8, false);
  auto pressedOnLight = lights_at(1.0);
  move_mouse(1.1, 10, 40);
  button(1.2, true);
  move_mouse(1.3, kLightsRow, kRed);
  button(1.4, false);
  auto draggedOntoLight = lights_at(1.6);
  Run(1.7);

  EXPECT_EQ(pressedOnLight(), kBothLit);
  EXPECT_EQ(draggedOntoLight(), kBothDark);
}

TEST_F(MouseSwitchesTest, RightButtonDoesNothing) {
  move_mouse(0.5, kLightsRow, kRed);
  button(0.6, true, MouseDriver::Button::kRight);
  button(0.7, false, MouseDriver::Button::kRight);
  auto lights = lights_at(1.0);
  Run(1.1);
  EXPECT_EQ(lights(), kBothLit);
}

TEST_F(MouseSwitchesTest, ExitAreaEndsTheLoopOnceTheButtonIsReleased) {
  move_mouse(0.5, 23, 70);
  button(0.6, true);
  button(1.5, false);
  Run(-1);
  // The press at 0.6 is already inside the area, so an end between 1.5 and 1.6 shows that the loop
  // waits for the release.
  EXPECT_GE(host.now_s(), 1.5);
  EXPECT_LT(host.now_s(), 1.6);
  EXPECT_EQ(plays, (Strings{"mf"}));
}

// Unlike the lights, the exit area reacts to a held button passing over it, here from 0.7 to 0.8.
// The loop still ends only after the release at 1.0, although the pointer has left the area by
// then.
TEST_F(MouseSwitchesTest, DragThroughExitAreaAlsoEndsTheLoop) {
  move_mouse(0.5, 10, 40);
  button(0.6, true);
  move_mouse(0.7, 22, 67);  // the panel's top left corner
  move_mouse(0.8, 10, 40);
  button(1.0, false);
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
  click(0.5, GetParam().row, GetParam().column);
  Run(-1);
  EXPECT_GE(host.now_s(), 0.7);
  EXPECT_LT(host.now_s(), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Corners, ExitAreaCornerTest,
                         ::testing::Values(PanelCell{22, 67}, PanelCell{22, 78}, PanelCell{24, 67},
                                           PanelCell{24, 78}),
                         [](const ::testing::TestParamInfo<PanelCell>& info) {
                           // GoogleTest needs a unique name of letters and digits for each
                           // parameter; the first corner becomes Row22Column67.
                           return "Row" + std::to_string(info.param.row) + "Column" +
                                  std::to_string(info.param.column);
                         });

TEST_F(MouseSwitchesTest, ClicksOnTheRingAroundTheExitAreaDoNotEndTheLoop) {
  std::vector<PanelCell> ring;
  for (int column = 66; column <= 79; ++column) {
    ring.push_back({21, column});
    ring.push_back({25, column});
  }
  // The rows above and below already include the ring's corners, so the sides need rows 22 to 24
  // only. That makes 28 + 6 = 34 cells.
  for (int row = 22; row <= 24; ++row) {
    ring.push_back({row, 66});
    ring.push_back({row, 79});
  }
  double at_s = 0.5;
  for (const PanelCell& cell : ring) {
    click(at_s, cell.row, cell.column);
    // The spacing keeps the clicks apart; 34 steps of 0.3 s from 0.5 put the end at about 10.9 s.
    at_s += 0.3;
  }
  const double end_s = at_s + 0.2;
  Run(end_s);
  EXPECT_GE(host.now_s(), end_s) << "only F3 ended the loop";
}

class NoMouseSwitchesTest : public PlayLoopFixture {
 protected:
  NoMouseSwitchesTest() : PlayLoopFixture(MachineOptions{.mouse_installed = false}) {}
};

// The click on the red light and the button held in the exit area must both go unnoticed: the
// light stays lit, the key still sounds and the loop runs on to 1.5.
TEST_F(NoMouseSwitchesTest, WithoutAMouseTheKeyboardAlonePlays) {
  click(0.5, kLightsRow, kRed);
  move_mouse(1.0, 23, 70);
  button(1.1, true);
  tap(1.2, scan::kZ);
  auto red = attribute_at(1.3, kLightsRow, kRed);
  Run(1.5);
  EXPECT_GE(host.now_s(), 1.5);
  EXPECT_EQ(red(), kRedLit);
  EXPECT_EQ(plays, (Strings{"mbmlt32l1o0c", "mf"}));
}

}  // namespace
}  // namespace kavra::testing
