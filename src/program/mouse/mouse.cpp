/*
 * Talks to the mouse driver through interrupt 33h and converts between its positions and those of
 * the current screen. Showing, hiding, status and range requests all go through MouseCall, which
 * settles on first use whether a driver is there and keeps the verdict in the MouseModule, so
 * callers pass the same module throughout. The conversions depend on the screen number from
 * VideoMode, which is asked for again on each status or range request.
 */
#include "program/mouse/mouse.h"

#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/rounding.h"

namespace kavra {
namespace {

constexpr int kMouseInterrupt = 0x33;
constexpr int kVideoInterrupt = 0x10;
constexpr std::uint8_t kInterruptReturn = 0xCF;
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;
// The driver's units to a text cell, as a real for the division that rounds them.
constexpr double kUnitsPerCell = MouseDriver::kUnitsPerCell;

// Screens on which the driver reports horizontal positions doubled.
bool HasDoubledColumns(std::int16_t screen) {
  return screen == 1 || screen == 7 || screen == 13;
}

// Decides, before the first call of the run, whether the vector of interrupt 33h can lead
// to a driver: a null vector or a handler that starts with an interrupt return cannot.
void TestDriverVector(Machine& pc, MouseModule& mouse) {
  // The vector for 33h lies at 4 * 0x33 = 0xCC: the offset word, then the segment word, each with
  // its low byte first.
  mouse.vectorOffset = 256 * pc.peek(0, 0xCD) + pc.peek(0, 0xCC);
  mouse.vectorSegment = 256 * pc.peek(0, 0xCF) + pc.peek(0, 0xCE);
  const bool nullVector = mouse.vectorSegment == 0 && mouse.vectorOffset == 0;
  if (nullVector || pc.peek(static_cast<std::uint16_t>(mouse.vectorSegment),
                            static_cast<std::uint16_t>(mouse.vectorOffset)) == kInterruptReturn) {
    mouse.driverPresent = kFalse;
    mouse.driverTested = kTrue;
  }
}

}  // namespace

void MouseCall(Machine& pc, MouseModule& mouse, std::int16_t& ax, std::int16_t& bx,
               std::int16_t& cx, std::int16_t& dx) {
  // A vector that fails the test sets driverTested; one that passes leaves it false, so the call
  // below can settle the matter. Without a driver the arguments return unchanged.
  if (mouse.driverTested == kFalse) TestDriverVector(pc, mouse);
  if (mouse.driverPresent == kFalse && mouse.driverTested == kTrue) return;

  InterruptRegisters& regs = mouse.mouseRegs;
  regs.ax = static_cast<std::uint16_t>(ax);
  regs.bx = static_cast<std::uint16_t>(bx);
  regs.cx = static_cast<std::uint16_t>(cx);
  regs.dx = static_cast<std::uint16_t>(dx);
  pc.software_interrupt(kMouseInterrupt, regs, regs);
  ax = static_cast<std::int16_t>(regs.ax);
  bx = static_cast<std::int16_t>(regs.bx);
  cx = static_cast<std::int16_t>(regs.cx);
  dx = static_cast<std::int16_t>(regs.dx);

  // The first call through a plausible vector decides for the whole run.
  if (mouse.driverTested == kFalse) {
    // The handler's answer is judged by ax alone; if it is 0, driverPresent keeps the value it
    // had.
    if (ax != 0) mouse.driverPresent = kTrue;
    mouse.driverTested = kTrue;
  }
}

void MouseShow(Machine& pc, MouseModule& mouse) {
  std::int16_t ax = 1, bx = 0, cx = 0, dx = 0;
  MouseCall(pc, mouse, ax, bx, cx, dx);
}

void MouseHide(Machine& pc, MouseModule& mouse) {
  std::int16_t ax = 2, bx = 0, cx = 0, dx = 0;
  MouseCall(pc, mouse, ax, bx, cx, dx);
}

void MouseStatus(Machine& pc, MouseModule& mouse, std::int16_t& row, std::int16_t& column,
                 std::int16_t& left, std::int16_t& right) {
  mouse.functionNumber = 3;
  // The driver returns the horizontal position in cx and the vertical one in dx, hence column
  // before row.
  MouseCall(pc, mouse, mouse.functionNumber, mouse.buttonBits, column, row);
  VideoMode(pc, mouse.screen, mouse.columns);
  if (mouse.screen == 0) {
    // Driver positions count from 0 and cells from 1, so position 0 becomes cell 1.
    row = static_cast<std::int16_t>(round_half_even(row / kUnitsPerCell + 1));
    column = static_cast<std::int16_t>(round_half_even(column / kUnitsPerCell + 1));
  } else if (HasDoubledColumns(mouse.screen)) {
    column = static_cast<std::int16_t>(round_half_even(column / 2.0));
  }
  left = (mouse.buttonBits & 1) != 0 ? kTrue : kFalse;
  right = (mouse.buttonBits & 2) != 0 ? kTrue : kFalse;
}

// The limits are converted in place: on screen 0 the caller's variables hold driver units
// afterwards, so they must be set again before another call.
void MouseRange(Machine& pc, MouseModule& mouse, std::int16_t& top, std::int16_t& left,
                std::int16_t& bottom, std::int16_t& right) {
  VideoMode(pc, mouse.screen, mouse.columns);
  if (mouse.screen == 0) {
    // The last driver unit of each cell.
    for (std::int16_t* value : {&top, &left, &bottom, &right}) {
      *value = static_cast<std::int16_t>(MouseDriver::kUnitsPerCell * *value - 1);
    }
  } else if (HasDoubledColumns(mouse.screen)) {
    left = static_cast<std::int16_t>(2 * left);
    right = static_cast<std::int16_t>(2 * right);
  }
  mouse.functionNumber = 7;
  // MouseCall writes bx back into this variable, so it is cleared before each call.
  mouse.zero = 0;
  MouseCall(pc, mouse, mouse.functionNumber, mouse.zero, left, right);
  mouse.functionNumber = 8;
  mouse.zero = 0;
  MouseCall(pc, mouse, mouse.functionNumber, mouse.zero, top, bottom);
}

// Returns once the left button is up or the pointer is outside the rectangle, whose edges count as
// inside. The limits use the units MouseStatus yields, which are cells on screen 0.
void MouseHoldWait(Machine& pc, MouseModule& mouse, const std::int16_t& top,
                   const std::int16_t& bottom, const std::int16_t& left,
                   const std::int16_t& right) {
  std::int16_t row = 0, column = 0, leftHeld = 0, rightHeld = 0;
  do {
    MouseStatus(pc, mouse, row, column, leftHeld, rightHeld);
    MouseShow(pc, mouse);
  } while (top <= row && row <= bottom && left <= column && column <= right && leftHeld != 0);
  MouseHide(pc, mouse);
}

// Function 0Fh returns the column count in the high byte of ax and the mode in the low byte. An ax
// of 0x5003 gives 80 columns and mode 3, which is renumbered to screen 0, the value that selects
// cell conversion above.
void VideoMode(Machine& pc, std::int16_t& screen, std::int16_t& columns) {
  InterruptRegisters r;
  r.ax = 0x0F00;
  pc.software_interrupt(kVideoInterrupt, r, r);
  columns = high_byte(r.ax);
  screen = low_byte(r.ax);
  switch (screen) {
    case 3:
      screen = 0;
      break;
    case 16:
      screen = 9;
      break;
    case 18:
      screen = 12;
      break;
    case 19:
      screen = 13;
      break;
    default:
      break;
  }
}

}  // namespace kavra
