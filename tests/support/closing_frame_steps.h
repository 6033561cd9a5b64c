#pragma once

// The exit transition's closing frame as the front-ends' frame tests see it: a screen full
// of 'X', and what the wipe leaves of it after each step.

#include <string>

#include "platform/machine.h"

namespace kavra::testing {

// Fills the whole screen with 'X', white on blue.
inline void fill_screen_with_x(Machine& machine) {
  machine.set_colours(15, 1);
  for (int row = 1; row <= 25; ++row) {
    machine.move_cursor(row, 1);
    machine.print(std::string(80, 'X'), false);
  }
}

// The filled screen once the closing frame has done `steps` steps, row by row: 'X' where
// the fill still stands, ' ' where the wipe blanked.
inline std::string closing_frame_after_steps(int steps) {
  std::string cells;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool blank =
          row <= steps || row >= 26 - steps || column <= 3 * steps || column >= 81 - 3 * steps;
      cells += blank ? ' ' : 'X';
    }
  }
  return cells;
}

// Blanks, in the colours set now, the cells the closing frame has blanked after `steps`
// steps, as a program drawing the wipe by hand would.
inline void blank_as_after_steps(Machine& machine, int steps) {
  const std::string wanted = closing_frame_after_steps(steps);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (wanted[static_cast<std::size_t>((row - 1) * 80 + column - 1)] != ' ') continue;
      machine.move_cursor(row, column);
      machine.print(" ", false);
    }
  }
}

}  // namespace kavra::testing
