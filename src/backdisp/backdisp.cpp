// BACKDISP: a rectangular block of one repeated character.

#include "backdisp/backdisp.h"

#include "platform/machine.h"
#include "platform/rounding.h"

namespace kavra {
namespace {

// `count` copies of the first character of `text`. An empty text or a negative count is a
// value the console cannot take, so the program ends there.
std::string RepeatedText(Machine& pc, const std::string& text, int count) {
  if (text.empty() || count < 0) pc.errors().illegal_function_call();
  return std::string(static_cast<std::size_t>(count), text.front());
}

}  // namespace

void BackDisp(Machine& pc, const float& topRow, const float& leftCol, const float& height,
              const float& width, const float& fgColour, const float& bgColour,
              const std::string& fillText) {
  pc.set_colours(round_half_even(fgColour), round_half_even(bgColour));

  // The last row is fixed before drawing; the line counter stays real, so a fractional
  // top row keeps its fraction and each line is rounded on its own.
  const float lastRow = topRow + height;
  for (float row = topRow; !(row > lastRow); row += 1.0f) {
    pc.move_cursor(round_half_even(row), round_half_even(leftCol));
    pc.print(RepeatedText(pc, fillText, round_half_even(width)), false);
  }
}

}  // namespace kavra
