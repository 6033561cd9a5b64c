/*
 * Calls the mouse driver the way a program does, by function number in AX, and checks the
 * registers it answers with, its pointer position and the pointer shown on the text screen.
 * Position and buttons are set directly on the driver, as the hardware side would, and read back
 * through function 3. Functions 1 and 2 show and hide the pointer; 7 and 8 set the horizontal and
 * vertical range.
 */
#include "platform/mouse_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error_report.h"
#include "platform/text_screen.h"

namespace kavra {
namespace {

class MouseDriverTest : public ::testing::Test {
 protected:
  // Returns the registers as the driver left them, so a test can check both answers and registers
  // that must stay unchanged.
  InterruptRegisters call(std::uint16_t function, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    InterruptRegisters registers;
    registers.ax = function;
    registers.cx = cx;
    registers.dx = dx;
    driver.handle(registers);
    return registers;
  }

  // Any reported error becomes an exception and fails the test. The order of these members
  // matters: the screen is built on the error report, the driver on the screen.
  ErrorReport errors{
      [](std::string_view message) { throw std::runtime_error(std::string(message)); }};
  TextScreen screen{errors};
  MouseDriver driver{screen};
};

TEST_F(MouseDriverTest, ResetAnswersInstalledWithTwoButtons) {
  const InterruptRegisters answer = call(0);
  EXPECT_EQ(answer.ax, 0xFFFF);
  EXPECT_EQ(answer.bx, 2);
}

TEST_F(MouseDriverTest, ALoadedDriverStartsAsAResetLeavesIt) {
  // Hidden, in the middle of the screen, the whole screen its range.
  EXPECT_FALSE(driver.visible());
  EXPECT_EQ(driver.x(), 320);
  EXPECT_EQ(driver.y(), 100);
  EXPECT_EQ(screen.pointer(), std::nullopt);
  EXPECT_EQ(call(3).cx, 320);
  // The position is 100, but status gives the first unit of its cell: 100 div 8 = 12, and 12 * 8 =
  // 96.
  EXPECT_EQ(call(3).dx, 96);
  call(1);
  EXPECT_EQ(screen.pointer(), (CellPosition{13, 41}));
  driver.move_to(10000, 10000);
  EXPECT_EQ(driver.x(), 639);
  EXPECT_EQ(driver.y(), 199);
}

TEST_F(MouseDriverTest, StatusReportsFirstUnitOfCellAndButtonBits) {
  struct Case {
    int x, y;
    bool left, right;
    std::uint16_t cx, dx, bx;
  };
  // Bit 0 of BX is the left button and bit 1 the right, so both together give 3. In the first row,
  // 605 div 8 = 75, which reports as 600.
  const Case cases[] = {
      {605, 99, false, false, 600, 96, 0},  // row 13, column 76
      {0, 0, true, false, 0, 0, 1},
      {639, 199, false, true, 632, 192, 2},
      {7, 15, true, true, 0, 8, 3},
  };
  for (const Case& c : cases) {
    driver.move_to(c.x, c.y);
    driver.set_button(MouseDriver::Button::kLeft, c.left);
    driver.set_button(MouseDriver::Button::kRight, c.right);
    const InterruptRegisters answer = call(3);
    EXPECT_EQ(answer.ax, 3) << "function 3 leaves AX as it came";
    EXPECT_EQ(answer.cx, c.cx) << c.x;
    EXPECT_EQ(answer.dx, c.dx) << c.y;
    EXPECT_EQ(answer.bx, c.bx);
  }
}

TEST_F(MouseDriverTest, MovesStayWithinScreenAndSetRange) {
  driver.move_to(-5, 500);
  EXPECT_EQ(driver.x(), 0);
  EXPECT_EQ(driver.y(), 199);

  driver.move_to(300, 100);
  call(7, 400, 320);  // given the wrong way round: still the range 320..400
  EXPECT_EQ(driver.x(), 320) << "setting a range brings the pointer into it";
  // Only the upper limit bites here: y was 100 and comes down to 50.
  call(8, 7, 50);
  EXPECT_EQ(driver.y(), 50);

  // Later moves are held to the range as well, at both ends.
  driver.move_to(0, 0);
  EXPECT_EQ(driver.x(), 320);
  EXPECT_EQ(driver.y(), 7);
  driver.move_to(639, 199);
  EXPECT_EQ(driver.x(), 400);
  EXPECT_EQ(driver.y(), 50);

  call(7, 0, 2000);  // limits beyond the screen end at its edge
  driver.move_to(1000, 0);
  EXPECT_EQ(driver.x(), 639);
}

TEST_F(MouseDriverTest, ShowsNeverPileUp) {
  call(1);
  call(1);
  call(1);
  EXPECT_TRUE(driver.visible());
  // One hide undoes three shows, because the driver keeps a shown state and not a count of shows.
  call(2);
  EXPECT_FALSE(driver.visible());
  EXPECT_EQ(screen.pointer(), std::nullopt);
  call(1);
  EXPECT_TRUE(driver.visible());
}

// The machine's pacing counts a driver call as a change only when the driver says so: a
// show of a shown pointer or a status read must leave a polling pass idle.
TEST_F(MouseDriverTest, TellsWhichCallsChangedSomething) {
  struct Step {
    std::uint16_t function;
    bool changed;
  };
  // The steps share one driver, so their order matters: the first show changes a hidden pointer,
  // the second finds it shown already, and the same goes for the two hides.
  const Step steps[] = {{1, true}, {1, false}, {3, false}, {2, true}, {2, false},
                        {7, true}, {8, true},  {5, false}, {0, true}};
  for (const Step& step : steps) {
    InterruptRegisters registers;
    registers.ax = step.function;
    // Functions 7 and 8 take their second limit from DX; 639 is the last column unit.
    registers.dx = 639;
    EXPECT_EQ(driver.handle(registers), step.changed) << "function " << step.function;
  }
}

TEST_F(MouseDriverTest, VisiblePointerOverlaysCellUnderIt) {
  screen.set_colours(12, 0);
  screen.move_cursor(13, 76);
  screen.print("\x16", false);

  driver.move_to_cell(13, 76);
  EXPECT_EQ(screen.read_back(13, 76, 1), 12) << "a hidden pointer changes nothing";
  call(1);
  EXPECT_EQ(screen.pointer(), (CellPosition{13, 76}));
  // The cell's own colour is 12; it reads back as 115 while the pointer lies over it.
  EXPECT_EQ(screen.read_back(13, 76, 1), 115);

  driver.move_to(8 * 10 + 3, 8 * 4 + 7);  // inside row 5, column 11
  EXPECT_EQ(screen.pointer(), (CellPosition{5, 11}));
  // Moving away brings the old colour back, so the overlay does not overwrite the cell for good.
  EXPECT_EQ(screen.read_back(13, 76, 1), 12);

  call(2);
  EXPECT_EQ(screen.pointer(), std::nullopt);
}

}  // namespace
}  // namespace kavra
