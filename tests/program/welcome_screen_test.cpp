/*
 * Runs WelcomeScreen on a simulated host and checks what it draws and what ends its wait. Input is
 * scheduled on the host's clock before the call, because WelcomeScreen returns only once a key or
 * the left button has ended the wait. Afterwards the tests read the clock to see which event ended
 * it, and the keyboard, mouse and screen to see what state was left. welcome_layout() is the
 * picture expected both with and without a mouse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "program/mouse/mouse.h"
#include "program/screen_expectations.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::LayoutRun;

// Code page 437 has the no-break space at 255. It looks like the plain space of the panels'
// interiors but is a different character, so the margins need it to match.
constexpr const char* kBlank255 = "\u00A0";

// The welcome screen's layout, later lines drawn over earlier ones.
ExpectedScreen welcome_layout() {
  // The pattern fills rows 1 to 24 and the status bar row 25, so the runs below set the whole
  // screen and no cell keeps its initial value.
  ExpectedScreen screen;
  screen.draw({
      {1, 24, 1, 80, "╬", attr(0, 3)},
      // Outer panel: style 4, margins at columns 4 and 78, frame from 5 to 77.
      {2, 22, 4, 4, kBlank255, attr(15, 7)},
      {2, 22, 78, 78, kBlank255, attr(0, 7)},
      {2, 2, 5, 5, "┌", attr(15, 7)},
      {2, 2, 6, 76, "─", attr(15, 7)},
      {2, 2, 77, 77, "┐", attr(0, 7)},
      {3, 21, 5, 5, "│", attr(15, 7)},
      {3, 21, 6, 76, " ", attr(15, 7)},
      {3, 21, 77, 77, "│", attr(0, 7)},
      {22, 22, 5, 5, "└", attr(15, 7)},
      {22, 22, 6, 76, "─", attr(0, 7)},
      {22, 22, 77, 77, "┘", attr(0, 7)},
      // Its shadow keeps the pattern's characters.
      {3, 22, 79, 80, nullptr, attr(8, 0)},
      {23, 23, 6, 80, nullptr, attr(8, 0)},
      // Inner panel: style 1, margins at columns 7 and 75, frame from 8 to 74.
      {4, 19, 7, 7, kBlank255, attr(11, 3)},
      {4, 19, 75, 75, kBlank255, attr(0, 3)},
      {4, 4, 8, 8, "┌", attr(11, 3)},
      {4, 4, 9, 73, "─", attr(11, 3)},
      {4, 4, 74, 74, "┐", attr(0, 3)},
      {5, 18, 8, 8, "│", attr(11, 3)},
      {5, 18, 9, 73, " ", attr(11, 3)},
      {5, 18, 74, 74, "│", attr(0, 3)},
      {19, 19, 8, 8, "└", attr(11, 3)},
      {19, 19, 9, 73, "─", attr(0, 3)},
      {19, 19, 74, 74, "┘", attr(0, 3)},
      // Texts.
      {3, 3, 31, 51, "Welcome to KAVRA v1.1", attr(0, 7)},
      {21, 21, 20, 0, kWelcomeCredit, attr(0, 7)},
      {5, 5, 10, 28, "Using the Keyboard.", attr(15, 3)},
      {7, 7, 9, 68, "    From \"z\" to \",\"                           FIRST  OCTAVE.", attr(0, 3)},
      {8, 8, 9, 68, "    From \"a\" to \"k\"                           SECOND OCTAVE.", attr(0, 3)},
      {9, 9, 9, 68, "    From \"q\" to \"i\"                           THIRD  OCTAVE.", attr(0, 3)},
      {10, 10, 9, 68, "    From \"1\" to \"8\"                           FOURTH OCTAVE.",
       attr(0, 3)},
      {11, 11, 9, 68, "    From \"8\" to \"F2\"                          FIFTH  OCTAVE.",
       attr(0, 3)},
      {12, 12, 9, 53, "    Use the (SHIFT Key) to play a sharp note.", attr(0, 3)},
      {13, 13, 9, 53, "    Use the (Space bar) to cut off the sound.", attr(0, 3)},
      {15, 15, 10, 25, "Using the Mouse.", attr(15, 3)},
      {17, 17, 9, 64, "    Click on the green light to toggle the sustain mode.", attr(0, 3)},
      {18, 18, 9, 62, "    Click on the red light to toggle sound on and off.", attr(0, 3)},
      // Status bar.
      {25, 25, 1, 80, " ", attr(0, 7)},
      {25, 25, 30, 51, "Press any key to play.", attr(0, 7)},
  });
  return screen;
}

struct Welcome : ::testing::Test {
  // The default serves TEST_F, which constructs the fixture without arguments; WelcomeWithoutMouse
  // passes false.
  explicit Welcome(bool mouseInstalled = true)
      : machine(host, MachineOptions{.mouse_installed = mouseInstalled}) {}
  testing::TestHost host{60.0};
  Machine machine;
  MouseModule mouse;

  void press_at(double at_s, std::uint8_t key) {
    // The key is captured by value because the host runs this after press_at has returned.
    host.at(at_s, [key](MachineInput& m) { m.press_key(key); });
  }
  void mouse_button_at(double at_s, MouseDriver::Button button) {
    // The button is pressed and not released, so it stays down for the rest of the test.
    host.at(at_s, [button](MachineInput& m) { m.set_mouse_button(button, true); });
  }
};

TEST_F(Welcome, DrawsTheLayoutAndEndsOnAKeyWhichItConsumes) {
  // Whatever the screen held before, "mode co80" starts afresh.
  machine.set_palette(3, 9);
  machine.set_colours(4, 2);
  machine.clear_screen();
  press_at(2.0, scan::kA);

  WelcomeScreen(machine, mouse);

  EXPECT_TRUE(testing::same_cells(machine.screen(), welcome_layout()));
  EXPECT_EQ(machine.screen().palette(), TextScreen::kDefaultPalette);
  // The status bar's colours, not the 4 on 2 set above.
  EXPECT_EQ(testing::colours(machine.screen()), std::make_pair(0, 7));
  EXPECT_GE(host.now_s(), 2.0);
  EXPECT_EQ(machine.read_key(), "") << "the key that ends the wait is consumed";
  EXPECT_FALSE(machine.mouse_driver().visible());
}

// The credit starts at column 20 and the panel's interior ends at column 76, which leaves 76 - 20
// + 1 = 57 characters before the frame at column 77.
TEST_F(Welcome, CreditLineFitsInsideTheOuterPanel) {
  EXPECT_GT(std::strlen(kWelcomeCredit), 0u);
  EXPECT_LE(std::strlen(kWelcomeCredit), 57u);
}

// The key must survive the drawing of the screen: if it were dropped there, nothing else would end
// the wait.
TEST_F(Welcome, KeyTypedBeforeTheWaitEndsItAtTheFirstPass) {
  machine.input().press_key(scan::kQ);
  WelcomeScreen(machine, mouse);
  EXPECT_LT(host.now_s(), 0.01);
  EXPECT_EQ(machine.read_key(), "");
}

TEST_F(Welcome, HeldLeftButtonEndsTheWaitAndRightButtonDoesNot) {
  mouse_button_at(1.0, MouseDriver::Button::kRight);
  mouse_button_at(3.0, MouseDriver::Button::kLeft);
  // A fallback that ends the wait if the left button does not, so that a failure shows as a time
  // of 5 s or later.
  press_at(5.0, scan::kA);
  WelcomeScreen(machine, mouse);
  EXPECT_GE(host.now_s(), 3.0);
  EXPECT_LT(host.now_s(), 5.0);
  EXPECT_TRUE(machine.mouse_driver().left_down()) << "the wait does not wait for the release";
  EXPECT_FALSE(machine.mouse_driver().visible());
}

TEST_F(Welcome, KeyTypedWithTheClickIsConsumedByTheSamePass) {
  // One callback delivers both, so the key is already waiting when the click is seen; a wait that
  // stopped at the click alone would leave it for the next read_key.
  host.at(1.0, [](MachineInput& m) {
    m.set_mouse_button(MouseDriver::Button::kLeft, true);
    m.press_key(scan::kA);
  });
  WelcomeScreen(machine, mouse);
  EXPECT_EQ(machine.read_key(), "");
}

struct WelcomeWithoutMouse : Welcome {
  WelcomeWithoutMouse() : Welcome(false) {}
};

TEST_F(WelcomeWithoutMouse, OnlyAKeyEndsTheWait) {
  // Ignored without a mouse driver: had it ended the wait, the clock would stand near 1 s, not at
  // 2 s or more.
  mouse_button_at(1.0, MouseDriver::Button::kLeft);
  press_at(2.0, scan::kA);
  WelcomeScreen(machine, mouse);
  EXPECT_GE(host.now_s(), 2.0);
  EXPECT_TRUE(testing::same_cells(machine.screen(), welcome_layout()));
}

}  // namespace
}  // namespace kavra
