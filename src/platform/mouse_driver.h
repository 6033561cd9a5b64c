#pragma once

#include <cstdint>

#include "platform/registers.h"
#include "platform/text_screen.h"

namespace kavra {

// The DOS mouse driver of the emulated PC, reached through interrupt 33h. Functions 1
// (show), 2 (hide), 3 (position and buttons), 7 and 8 (horizontal and vertical range), in
// driver units: 8 to a text cell, 0-639 across and 0-199 down, a text position reported as
// the first unit of its cell. A show never piles up: one hide hides the pointer however
// many shows came before. While shown, the pointer is drawn into the cell under it
// through the screen's pointer overlay.
class MouseDriver {
 public:
  enum class Button { kLeft, kRight };
  static constexpr int kUnitsPerCell = 8;
  // The screen's last unit across (639) and down (199).
  static constexpr int kMaxX = kUnitsPerCell * TextScreen::kColumns - 1;
  static constexpr int kMaxY = kUnitsPerCell * TextScreen::kRows - 1;
  // Where a freshly loaded driver puts the pointer: the middle of the screen (row 13,
  // column 41 of the text screen).
  static constexpr int kResetX = 320;
  static constexpr int kResetY = 100;

  explicit MouseDriver(TextScreen& screen);

  // --- Front-end side ---

  // Moves the pointer to driver units (x across, y down), kept within the set range.
  void move_to(int x, int y);
  // Moves the pointer to the first unit of a text cell.
  void move_to_cell(int row, int column) {
    move_to(kUnitsPerCell * (column - 1), kUnitsPerCell * (row - 1));
  }
  void set_button(Button button, bool down);

  // --- Interrupt 33h ---

  // Handles one driver call: function number in AX, results in the same record. True when
  // the call changed anything a later call or the screen could show (pointer, range).
  bool handle(InterruptRegisters& registers);

  bool visible() const { return visible_; }
  int x() const { return x_; }
  int y() const { return y_; }
  bool left_down() const { return left_; }
  bool right_down() const { return right_; }

 private:
  void update_pointer();

  TextScreen& screen_;
  // As a freshly loaded driver resets itself: pointer hidden, in the middle of the
  // screen, the whole screen its range.
  int x_ = kResetX;
  int y_ = kResetY;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  bool left_ = false;
  bool right_ = false;
  bool visible_ = false;
};

}  // namespace kavra
