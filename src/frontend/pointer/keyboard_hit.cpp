#include "frontend/pointer/keyboard_hit.h"

#include <cmath>
#include <string_view>

namespace kavra {
namespace {

constexpr int kTopRow = 15;  // rows 15 and 16 hold the black keys, 17 and 18 the white only
constexpr int kLowerRow = 17;
constexpr int kBottomRow = 18;
constexpr int kFirstColumn = 5;  // blank on every row
constexpr int kLastColumn = 77;
constexpr int kLowestWhite = 6;  // white keys at the even columns 6 to 76
constexpr int kHighestWhite = 76;
constexpr int kLowestNote = 36;

// The keys' rows as drawn from column 5, in CP437: 219 is the full block, 221 the left half.
constexpr std::string_view kUpperText =
    " \xDB \xDB \xDB\xDD\xDB \xDB \xDB \xDB\xDD\xDB \xDB \xDB\xDD\xDB \xDB \xDB \xDB"
    "\xDD\xDB \xDB \xDB\xDD\xDB \xDB \xDB \xDB\xDD\xDB \xDB \xDB\xDD\xDB \xDB \xDB "
    "\xDB\xDD\xDB \xDB \xDB\xDD\xDB \xDB \xDB \xDB\xDD\xDB ";
static_assert(kUpperText.size() == kLastColumn - kFirstColumn + 1);
constexpr char kFullBlock = '\xDB';
constexpr char kLeftHalf = '\xDD';
constexpr std::uint8_t kFrameTopLeft = 0xC9;     // ╔ at row 14, column 4
constexpr std::uint8_t kFrameBottomLeft = 0xC8;  // ╚ at row 19, column 4

// Semitones above C of the seven white keys of an octave.
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

int note_of_white(int column) {
  const int index = (column - kLowestWhite) / 2;
  return kLowestNote + 12 * (index / 7) + kWhiteSemitones[index % 7];
}

// A black key sits right of C, D, F, G and A: on the upper rows its cell is blank.
bool black_key_at(int column) {
  return column > kLowestWhite && column < kHighestWhite && column % 2 == 1 &&
         kUpperText[static_cast<std::size_t>(column - kFirstColumn)] == ' ';
}

}  // namespace

bool shows_organ_keyboard(const TextScreen& screen) {
  if (screen.stored(kTopRow - 1, kFirstColumn - 1).character != kFrameTopLeft ||
      screen.stored(kBottomRow + 1, kFirstColumn - 1).character != kFrameBottomLeft) {
    return false;
  }
  for (int row = kTopRow; row <= kBottomRow; ++row) {
    for (int column = kFirstColumn; column <= kLastColumn; ++column) {
      const auto at = static_cast<std::size_t>(column - kFirstColumn);
      char drawn = kUpperText[at];
      if (row >= kLowerRow) {
        drawn = column == kFirstColumn ? ' ' : column % 2 == 0 ? kFullBlock : kLeftHalf;
      }
      if (screen.stored(row, column).character != static_cast<std::uint8_t>(drawn)) return false;
    }
  }
  return true;
}

std::optional<int> organ_note_at(const TextScreen& screen, double column, double row) {
  if (!(row >= kTopRow && row < kBottomRow + 1 && column >= kFirstColumn &&
        column < kLastColumn + 1)) {
    return std::nullopt;
  }
  if (!shows_organ_keyboard(screen)) return std::nullopt;
  const int cell = static_cast<int>(std::floor(column));
  if (row < kLowerRow && black_key_at(cell)) return note_of_white(cell - 1) + 1;
  // A white key's own cell, or the line or gap right of it: its left half belongs to the
  // key on the left, its right half to the key on the right.
  int white = cell % 2 == 0 ? cell : column - cell < 0.5 ? cell - 1 : cell + 1;
  if (white < kLowestWhite) white = kLowestWhite;
  if (white > kHighestWhite) white = kHighestWhite;
  return note_of_white(white);
}

}  // namespace kavra
