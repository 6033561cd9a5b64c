/*
 * Marks and unmarks keys on the drawn keyboard by reprinting the characters already on screen in
 * new colours, so the key shapes need not be known here. A natural key takes two columns over rows
 * 15 to 18. A sharp is the second of those columns in rows 15 and 16, so painting a natural also
 * recolours its sharp.
 */
#include <string>

#include "program/kavra/kavra.h"
#include "platform/machine.h"
#include "platform/rounding.h"

namespace kavra {
namespace {

constexpr int kKeyboardTopRow = 15;
constexpr int kKeyboardBottomRow = 18;
constexpr int kBlackKeyBottomRow = 16;

// Prints again, in the current colours, the character the screen holds at the cell.
void ReprintCell(Machine& pc, int row, int column) {
  const std::string character(1, static_cast<char>(pc.read_back(row, column, 0)));
  pc.print(character);
}

}  // namespace

void PaintNaturalKey(Machine& pc, const float& column, const float& colour) {
  pc.set_colours(round_half_even(colour), 0);
  const int keyColumn = round_half_even(column);
  for (int row = kKeyboardTopRow; row <= kKeyboardBottomRow; ++row) {
    pc.move_cursor(row, keyColumn);
    ReprintCell(pc, row, keyColumn);
    // Printing the first cell has left the cursor here.
    ReprintCell(pc, row, keyColumn + 1);
  }
}

void PaintSharpKey(Machine& pc, const float& column, const float& background) {
  pc.set_colours(15, round_half_even(background));
  const int sharpColumn = round_half_even(column) + 1;
  for (int row = kKeyboardTopRow; row <= kBlackKeyBottomRow; ++row) {
    pc.move_cursor(row, sharpColumn);
    ReprintCell(pc, row, sharpColumn);
  }
}

}  // namespace kavra
