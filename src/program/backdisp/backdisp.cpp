// BACKDISP: a rectangular block of one repeated character.

#include "program/backdisp/backdisp.h"

#include "platform/machine.h"
#include "platform/repeated_text.h"
#include "platform/rounding.h"

namespace kavra {

void BackDisp(Machine& pc, const float& topRow, const float& leftCol, const float& height,
              const float& width, const float& fgColour, const float& bgColour,
              const std::string& fillText) {
  pc.set_colours(round_half_even(fgColour), round_half_even(bgColour));

  // The last row is fixed before drawing; the line counter stays real, so a fractional
  // top row keeps its fraction and each line is rounded on its own.
  const float lastRow = topRow + height;
  for (float row = topRow; !(row > lastRow); row += 1.0f) {
    pc.move_cursor(round_half_even(row), round_half_even(leftCol));
    pc.print(repeated_text(pc.errors(), fillText, round_half_even(width)), false);
  }
}

}  // namespace kavra
