/*
 * Keeps an 80x25 grid of character cells and carries out printing, cursor moves, colour and
 * palette changes on it. Text goes through print to put_character, which acts on control codes and
 * stores other bytes in the current colours. A character in column 80 leaves the cursor pending
 * there, and the wrap, with its possible scroll, waits for what comes next. Changes to cells,
 * palette or pointer raise the version counter, by which a reader can tell that the picture is out
 * of date. The mouse pointer is mixed in when a cell is read and is not stored.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace kavra {
namespace {

constexpr std::uint8_t kBeep = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;

constexpr int kTabWidth = 8;

bool in_range(int value, int low, int high) {
  return value >= low && value <= high;
}

}  // namespace

TextScreen::TextScreen(const ErrorReport& errors) : errors_(errors) {}

std::uint8_t TextScreen::current_attribute() const {
  // Foreground 20 on background 9 gives 4 | 1 << 4 | 80h = 94h: both colours are masked, and a
  // foreground of 16 or more adds blink.
  return Cell::attribute_of(foreground_, background_, foreground_ >= 16);
}

void TextScreen::set_colours(std::optional<int> foreground, std::optional<int> background) {
  // Both values are checked before either is stored, so a bad background is reported while the old
  // foreground still stands.
  if (foreground && !in_range(*foreground, 0, 31)) errors_.illegal_function_call();
  if (background && !in_range(*background, 0, 15)) errors_.illegal_function_call();
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
}

void TextScreen::set_palette(int attribute_colour, int colour_value) {
  if (!in_range(attribute_colour, 0, 15) || !in_range(colour_value, 0, 63)) {
    errors_.illegal_function_call();
  }
  auto& entry = palette_[static_cast<std::size_t>(attribute_colour)];
  if (entry == colour_value) return;
  entry = static_cast<std::uint8_t>(colour_value);
  touch();
}

void TextScreen::clear() {
  const Cell blank{' ', current_attribute()};
  bool any_changed = false;
  for (int row = 1; row <= kScrollRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (at(row, column) != blank) {
        at(row, column) = blank;
        any_changed = true;
      }
    }
  }
  if (any_changed) touch();
  row_ = 1;
  column_ = 1;
  pending_ = false;
}

void TextScreen::move_cursor(std::optional<int> row, std::optional<int> column) {
  if (row && !in_range(*row, 1, kRows)) errors_.illegal_function_call();
  if (column && !in_range(*column, 1, kColumns)) errors_.illegal_function_call();
  if (row) row_ = *row;
  if (column) column_ = *column;
  pending_ = false;
}

void TextScreen::print(std::string_view text, bool line_end_after) {
  // A text that does not fit into the rest of the line starts on a fresh line. While the
  // cursor is pending this line end only completes the wrap that is due anyway.
  const auto length = static_cast<int>(text.size());
  // At column 75 six characters fit, and a seventh sends the whole text to a new line; control
  // codes count towards the length. In column 1 no line end is made, since a text too long for a
  // full line would gain only a blank row.
  if (length > kColumns + 1 - column_ && column_ != 1) line_end();
  for (char c : text) put_character(static_cast<std::uint8_t>(c));
  if (line_end_after) line_end();
}

void TextScreen::put_character(std::uint8_t code) {
  switch (code) {
    case kBeep:
      ++beeps_;
      return;
    case kTab: {
      // Spaces up to the next tab stop 8k+1; from a pending cursor the tab starts on the
      // next line.
      if (pending_) line_end();
      // From column 1 this writes eight spaces and stops at column 9. Near the right edge the
      // pending flag ends the loop, because the column stays at 80 and would never reach a stop.
      do {
        put_character(' ');
      } while (!pending_ && (column_ - 1) % kTabWidth != 0);
      return;
    }
    // Either code ends a line by itself, so a CR LF pair moves down two rows.
    case kLineFeed:
    case kCarriageReturn:
      line_end();
      return;
    case kHome:
      row_ = 1;
      column_ = 1;
      pending_ = false;
      return;
    case kFormFeed:
      clear();
      return;
    case kCursorRight:
      // From a pending cursor this stays in column 80 and cancels the wrap, so the next character
      // overwrites that cell.
      column_ = std::min(column_ + 1, kColumns);
      pending_ = false;
      return;
    case kCursorLeft:
      column_ = std::max(column_ - 1, 1);
      pending_ = false;
      return;
    case kCursorUp:
      row_ = std::max(row_ - 1, 1);
      pending_ = false;
      return;
    case kCursorDown:
      row_ = std::min(row_ + 1, kRows);
      pending_ = false;
      return;
    default:
      break;
  }
  if (pending_) line_end();
  const Cell cell{code, current_attribute()};
  if (at(row_, column_) != cell) {
    at(row_, column_) = cell;
    touch();
  }
  if (column_ == kColumns) {
    pending_ = true;
  } else {
    ++column_;
  }
}

void TextScreen::line_end() {
  pending_ = false;
  column_ = 1;
  // A line end on row 25 also scrolls rows 1-24, and the cursor goes up to row 24.
  if (row_ >= kScrollRows) {
    scroll_up();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
}

void TextScreen::scroll_up() {
  // The ranges overlap, which a forward copy allows because the target starts before the source.
  std::copy(cells_.begin() + kColumns, cells_.begin() + kScrollRows * kColumns, cells_.begin());
  const Cell blank{' ', current_attribute()};
  std::fill(cells_.begin() + (kScrollRows - 1) * kColumns, cells_.begin() + kScrollRows * kColumns,
            blank);
  touch();
}

int TextScreen::read_back(int row, int column, int kind) const {
  if (!in_range(row, 1, kRows) || !in_range(column, 1, kColumns)) errors_.illegal_function_call();
  const Cell cell = shown(row, column);
  if (kind == 0) return cell.character == 0 ? ' ' : cell.character;
  return cell.attribute;
}

// A pending cursor stands for the place the next character takes: the start of the next
// row, or of row 24 once the scroll that the wrap makes on rows 24 and 25 has happened.
int TextScreen::cursor_row() const {
  if (!pending_) return row_;
  return row_ >= kScrollRows ? kScrollRows : row_ + 1;
}

int TextScreen::cursor_column() const {
  return pending_ ? 1 : column_;
}

// The pointer and the beep count carry on through a reset, and the version goes up instead of
// restarting.
void TextScreen::reset_mode() {
  palette_ = kDefaultPalette;
  foreground_ = 7;
  background_ = 0;
  cells_.fill(Cell{' ', 0x07});
  row_ = 1;
  column_ = 1;
  pending_ = false;
  touch();
}

Cell TextScreen::stored(int row, int column) const {
  return at(row, column);
}

Cell TextScreen::shown(int row, int column) const {
  Cell cell = at(row, column);
  if (pointer_ && pointer_->row == row && pointer_->column == column) {
    // 07h shows as 70h. The mask also drops the bright and blink bits, so 1Fh shows as 60h.
    cell.attribute = static_cast<std::uint8_t>((cell.attribute & 0x77) ^ 0x77);
  }
  return cell;
}

void TextScreen::set_pointer(std::optional<CellPosition> cell) {
  if (cell == pointer_) return;
  pointer_ = cell;
  touch();
}

}  // namespace kavra
