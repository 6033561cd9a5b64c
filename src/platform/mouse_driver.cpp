#include "platform/mouse_driver.h"

#include <algorithm>

namespace kavra {
namespace {

constexpr int kUnitsPerCell = MouseDriver::kUnitsPerCell;

enum Function : std::uint16_t {
  kReset = 0,
  kShow = 1,
  kHide = 2,
  kStatus = 3,
  kHorizontalRange = 7,
  kVerticalRange = 8,
};

// A range from two register values, in either order, kept on the screen.
void set_range(std::uint16_t a, std::uint16_t b, int screen_max, int& low, int& high) {
  const int first = static_cast<std::int16_t>(a);
  const int second = static_cast<std::int16_t>(b);
  low = std::clamp(std::min(first, second), 0, screen_max);
  high = std::clamp(std::max(first, second), 0, screen_max);
}

// The first driver unit of the cell that holds `units`.
std::uint16_t first_unit_of_cell(int units) {
  return static_cast<std::uint16_t>(units / kUnitsPerCell * kUnitsPerCell);
}

}  // namespace

MouseDriver::MouseDriver(TextScreen& screen) : screen_(screen) {}

void MouseDriver::move_to(int x, int y) {
  x_ = std::clamp(x, min_x_, max_x_);
  y_ = std::clamp(y, min_y_, max_y_);
  update_pointer();
}

void MouseDriver::set_button(Button button, bool down) {
  (button == Button::kLeft ? left_ : right_) = down;
}

bool MouseDriver::handle(InterruptRegisters& registers) {
  const bool was_visible = visible_;
  switch (registers.ax) {
    case kReset:
      // Pointer hidden, in the middle of the screen, with the whole screen as its range.
      visible_ = false;
      min_x_ = 0, max_x_ = kMaxX, min_y_ = 0, max_y_ = kMaxY;
      x_ = kResetX, y_ = kResetY;
      update_pointer();
      registers.ax = 0xFFFF;  // a driver is installed
      registers.bx = 2;       // with two buttons
      return true;
    case kShow:
      visible_ = true;
      update_pointer();
      return !was_visible;
    case kHide:
      visible_ = false;
      update_pointer();
      return was_visible;
    case kStatus:
      registers.bx = static_cast<std::uint16_t>((left_ ? 1 : 0) | (right_ ? 2 : 0));
      registers.cx = first_unit_of_cell(x_);
      registers.dx = first_unit_of_cell(y_);
      return false;
    case kHorizontalRange:
      set_range(registers.cx, registers.dx, kMaxX, min_x_, max_x_);
      move_to(x_, y_);
      return true;
    case kVerticalRange:
      set_range(registers.cx, registers.dx, kMaxY, min_y_, max_y_);
      move_to(x_, y_);
      return true;
    default:
      return false;  // functions this driver lacks leave the registers as they came
  }
}

void MouseDriver::update_pointer() {
  if (!visible_) {
    screen_.set_pointer(std::nullopt);
    return;
  }
  screen_.set_pointer(CellPosition{y_ / kUnitsPerCell + 1, x_ / kUnitsPerCell + 1});
}

}  // namespace kavra
