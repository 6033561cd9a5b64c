/*
 * Tests the mouse routines at the level of interrupt 33h: which calls they make, with which
 * registers, and how they convert the answers. Some tests install a handler that records each call
 * in a shared list, others use the machine's built-in driver. The routines look for a driver on
 * first use and keep the result in the mouse module, so the first call of a test decides whether
 * later ones reach the handler. Flags follow the BASIC convention of -1 for true and 0 for false.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "program/mouse/mouse.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::TestHost;

constexpr int kMouseInterrupt = 0x33;

class MouseInterfaceTest : public ::testing::Test {
 protected:
  explicit MouseInterfaceTest(bool mouse_installed = true)
      : machine(host, MachineOptions{.mouse_installed = mouse_installed}) {}

  // Stands in for the driver: counts the calls and answers function 3 with `x`, `y` and
  // `buttons`; every other function comes back as it went in.
  void install_counting_driver(std::uint16_t first_ax_answer) {
    // The registers are recorded before they are changed, so the list holds what the caller asked
    // for. The function number is also read first, because on the first call AX is overwritten
    // with the chosen answer; a status request that comes first still gets its position and
    // buttons.
    machine.set_interrupt_handler(kMouseInterrupt, [this, first_ax_answer](InterruptRegisters& r) {
      calls.push_back(r);
      const bool status = r.ax == 3;
      if (calls.size() == 1) r.ax = first_ax_answer;
      if (status) {
        r.bx = buttons;
        r.cx = x;
        r.dx = y;
      }
    });
  }

  // Row and column go in as well as out: what an earlier call or the test left in them is the
  // input when no driver answers.
  void status() { MouseStatus(machine, mouse, row, column, left, right); }

  TestHost host;
  Machine machine;
  MouseModule mouse;
  std::vector<InterruptRegisters> calls;
  std::uint16_t x = 0, y = 0, buttons = 0;
  std::int16_t row = 0, column = 0, left = 0, right = 0;
};

class NoMouseTest : public MouseInterfaceTest {
 protected:
  NoMouseTest() : MouseInterfaceTest(false) {}
};

// The counting handler is installed and would report both buttons down, but a vector of 0000:0000
// must keep it from being called. Three passes show that the negative result is remembered.
TEST_F(NoMouseTest, NullVectorMeansNoInterruptAndButtonsUp) {
  install_counting_driver(1);
  buttons = 3;
  for (int pass = 0; pass < 3; ++pass) {
    MouseShow(machine, mouse);
    status();
    MouseHide(machine, mouse);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(mouse.driverTested, -1);
  EXPECT_EQ(mouse.driverPresent, 0);
  EXPECT_EQ(mouse.vectorSegment, 0);
  EXPECT_EQ(mouse.vectorOffset, 0);
}

// The conversion is applied to whatever the variables hold: 96 / 8 + 1 = 13 and 600 / 8 + 1 = 76.
TEST_F(NoMouseTest, WithoutDriverStatusStillConvertsTheCallersValues) {
  row = 96;
  column = 600;
  status();
  EXPECT_EQ(row, 13);
  EXPECT_EQ(column, 76);
}

TEST_F(MouseInterfaceTest, HandlerStartingWithInterruptReturnMeansNoDriver) {
  install_counting_driver(1);
  // 0xCF is the x86 IRET instruction, so the vector is not null but leads to a handler that
  // returns at once. Finding it takes a look at the handler's first byte, without an interrupt.
  machine.poke(0x1234, 0x0010, 0xCF);
  // Vector 33h at 0000:00CC points to 1234:0010.
  machine.poke(0, 0xCC, 0x10);
  machine.poke(0, 0xCD, 0x00);
  machine.poke(0, 0xCE, 0x34);
  machine.poke(0, 0xCF, 0x12);
  MouseShow(machine, mouse);
  status();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(mouse.vectorSegment, 0x1234);
  EXPECT_EQ(mouse.vectorOffset, 0x0010);
  EXPECT_EQ(mouse.driverTested, -1);
  EXPECT_EQ(mouse.driverPresent, 0);
}

// The first request, show with AX = 1, doubles as the test for a driver. An answer of 0 in AX
// marks it absent, and the three requests after it make no interrupt.
TEST_F(MouseInterfaceTest, HandlerAnsweringZeroGetsTheFirstCallOnly) {
  install_counting_driver(0);
  MouseShow(machine, mouse);
  status();
  MouseHide(machine, mouse);
  MouseShow(machine, mouse);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ax, 1);
  EXPECT_EQ(mouse.driverPresent, 0);
}

TEST_F(MouseInterfaceTest, InstalledDriverIsFoundAndShowsItsPointer) {
  MouseShow(machine, mouse);
  EXPECT_EQ(mouse.driverTested, -1);
  EXPECT_EQ(mouse.driverPresent, -1);
  EXPECT_TRUE(machine.mouse_driver().visible());
  machine.input().move_mouse(600, 96);
  machine.input().set_mouse_button(MouseDriver::Button::kLeft, true);
  status();
  EXPECT_EQ(row, 13);
  EXPECT_EQ(column, 76);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, 0);
  MouseHide(machine, mouse);
  EXPECT_FALSE(machine.mouse_driver().visible());
}

TEST_F(MouseInterfaceTest, RegistersOtherThanAxToDxCarryOverBetweenCalls) {
  // The handler leaves AX alone, so the first call returns its nonzero function number and the
  // driver counts as present; otherwise there would be no second call to look at.
  machine.set_interrupt_handler(kMouseInterrupt, [this](InterruptRegisters& r) {
    calls.push_back(r);
    r.si = 0x1234;
    r.flags = 0x0202;
  });
  MouseShow(machine, mouse);
  MouseHide(machine, mouse);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].si, 0);
  EXPECT_EQ(calls[1].si, 0x1234);
  EXPECT_EQ(calls[1].flags, 0x0202);
}

// On screen 0 both coordinates become cells by dividing by 8 and adding 1, rounded half to even: x
// 639 gives 80.875 and so column 81, y 199 gives 25.875 and so row 26. Elsewhere the row stays as
// given, and modes 7 and 19 halve the horizontal position. Button bit 0 is left and bit 1 is
// right.
TEST_F(MouseInterfaceTest, StatusConvertsByScreenNumber) {
  struct Case {
    int video_mode;
    std::uint16_t x, y, buttons;
    std::int16_t row, column, left, right;
  };
  const Case cases[] = {
      {3, 600, 96, 0, 13, 76, 0, 0},     {3, 0, 12, 0, 2, 1, 0, 0},  // 2.5 goes to 2
      {3, 0, 20, 0, 4, 1, 0, 0},                                     // 3.5 goes to 4
      {3, 639, 199, 3, 26, 81, -1, -1},  {3, 8, 8, 4, 2, 2, 0, 0},   // middle button only
      {3, 8, 8, 1, 2, 2, -1, 0},         {3, 8, 8, 2, 2, 2, 0, -1},
      {7, 600, 96, 0, 96, 300, 0, 0},     // monochrome text: horizontal halved
      {19, 637, 150, 0, 150, 318, 0, 0},  // screen 13: 318.5 goes to 318
      {19, 639, 150, 0, 150, 320, 0, 0},  // 319.5 goes to 320
      {16, 637, 150, 0, 150, 637, 0, 0},  // screen 9: pixels as given
  };
  // The first call is itself a status request, so AX comes back as 3, which is nonzero and lets
  // the driver count as present.
  install_counting_driver(3);
  for (const Case& c : cases) {
    machine.set_video_mode(c.video_mode);
    x = c.x;
    y = c.y;
    buttons = c.buttons;
    status();
    EXPECT_EQ(row, c.row) << c.video_mode << " " << c.x << "," << c.y;
    EXPECT_EQ(column, c.column) << c.video_mode << " " << c.x << "," << c.y;
    EXPECT_EQ(left, c.left) << c.buttons;
    EXPECT_EQ(right, c.right) << c.buttons;
  }
}

// Modes 3, 16, 18 and 19 have a screen number of their own; the other modes tried come back
// unchanged.
TEST_F(MouseInterfaceTest, VideoModeMapsBiosModesToScreenNumbers) {
  const std::pair<int, std::int16_t> cases[] = {{3, 0}, {16, 9}, {18, 12}, {19, 13},
                                                {7, 7}, {1, 1},  {4, 4}};
  for (const auto& [bios_mode, screen] : cases) {
    machine.set_video_mode(bios_mode);
    // Starts at a value no case expects, so a result that was not written would show up.
    std::int16_t got_screen = -1, columns = 0;
    VideoMode(machine, got_screen, columns);
    EXPECT_EQ(got_screen, screen) << bios_mode;
    EXPECT_EQ(columns, 80);
  }
}

// A cell's last unit is cell * 8 - 1: row 25 gives 199 and column 80 gives 639. Function 7 takes
// the horizontal limits and function 8 the vertical ones, lower limit in CX. The caller's
// variables are overwritten with the converted values.
TEST_F(MouseInterfaceTest, RangeOnTextScreenUsesLastUnitOfEachCell) {
  install_counting_driver(7);
  std::int16_t top = 1, left_column = 1, bottom = 25, right_column = 80;
  MouseRange(machine, mouse, top, left_column, bottom, right_column);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ax, 7);
  EXPECT_EQ(calls[0].cx, 7);
  EXPECT_EQ(calls[0].dx, 639);
  EXPECT_EQ(calls[1].ax, 8);
  EXPECT_EQ(calls[1].cx, 7);
  EXPECT_EQ(calls[1].dx, 199);
  EXPECT_EQ(top, 7);
  EXPECT_EQ(left_column, 7);
  EXPECT_EQ(bottom, 199);
  EXPECT_EQ(right_column, 639);
}

TEST_F(MouseInterfaceTest, RangeOnDoubledScreenDoublesColumnsOnly) {
  install_counting_driver(7);
  machine.set_video_mode(19);
  std::int16_t top = 10, left_column = 5, bottom = 150, right_column = 300;
  MouseRange(machine, mouse, top, left_column, bottom, right_column);
  ASSERT_EQ(calls.size(), 2u);
  // Columns 5 and 300 become 10 and 600; the 10 in the second call is the top row, passed on as it
  // is.
  EXPECT_EQ(calls[0].cx, 10);
  EXPECT_EQ(calls[0].dx, 600);
  EXPECT_EQ(calls[1].cx, 10);
  EXPECT_EQ(calls[1].dx, 150);
}

TEST_F(MouseInterfaceTest, HoldWaitRunsWhileHeldInsideThenHides) {
  machine.input().move_mouse_to_cell(23, 70);
  machine.input().set_mouse_button(MouseDriver::Button::kLeft, true);
  // The release is scheduled on the host's virtual clock, so the wait ends only if MouseHoldWait
  // lets time advance while it polls.
  host.at(2.0, [](MachineInput& m) { m.set_mouse_button(MouseDriver::Button::kLeft, false); });
  MouseHoldWait(machine, mouse, 22, 24, 67, 78);
  EXPECT_GE(host.now_s(), 2.0);
  EXPECT_FALSE(machine.mouse_driver().visible());
}

TEST_F(MouseInterfaceTest, HoldWaitOutsideOrButtonUpTakesOnePass) {
  struct Case {
    int x, y;
    bool held;
  };
  // The first case holds the button outside the area. The second is inside, since 8 * 69 is column
  // 70 and 8 * 22 is row 23, but with the button up.
  const Case cases[] = {{0, 0, true}, {8 * 69, 8 * 22, false}};
  for (const Case& c : cases) {
    calls.clear();
    // Records the call and then passes it to the built-in driver, so the position, buttons and
    // pointer visibility are real.
    machine.set_interrupt_handler(kMouseInterrupt, [this](InterruptRegisters& r) {
      calls.push_back(r);
      machine.builtin_interrupt(kMouseInterrupt, r);
    });
    machine.input().move_mouse(c.x, c.y);
    machine.input().set_mouse_button(MouseDriver::Button::kLeft, c.held);
    MouseHoldWait(machine, mouse, 22, 24, 67, 78);
    ASSERT_EQ(calls.size(), 3u);  // status, show, hide
    EXPECT_EQ(calls[0].ax, 3);
    EXPECT_EQ(calls[1].ax, 1);
    EXPECT_EQ(calls[2].ax, 2);
    EXPECT_FALSE(machine.mouse_driver().visible());
  }
}

}  // namespace
}  // namespace kavra
