#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error_report.h"

namespace kavra {

// One cell of the text screen: a CP437 character and an attribute byte (bits 0-3
// foreground, bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;

  // The attribute byte of foreground 0-15, background 0-7 and blink.
  static constexpr std::uint8_t attribute_of(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | (background & 0x07) << 4 |
                                     (blink ? 0x80 : 0));
  }
  std::uint8_t foreground() const { return attribute & 0x0F; }
  std::uint8_t background() const { return (attribute >> 4) & 0x07; }
  bool blinks() const { return (attribute & 0x80) != 0; }
  bool operator==(const Cell&) const = default;
};

struct CellPosition {
  int row = 1;     // 1..25
  int column = 1;  // 1..80
  bool operator==(const CellPosition&) const = default;
};

// The 80x25 colour text screen of the emulated PC, with the console's printing rules:
// rows 1-24 scroll, row 25 never does; a print that ends in column 80 leaves the cursor
// pending past the line end; clear blanks rows 1-24 only. Every out-of-range value goes to
// the error report. Rows and columns count from 1.
class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kScrollRows = 24;
  static constexpr std::size_t kCells = kRows * kColumns;
  // Where the cell at `row`, `column` (1-based, in range) lies in a row-major array of
  // all kCells cells.
  static constexpr std::size_t index_of(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  // Colour values of the default palette of colour text mode (6-bit rgbRGB).
  static constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                   56, 57, 58, 59, 60, 61, 62, 63};

  explicit TextScreen(const ErrorReport& errors);

  // --- Console operations the program uses ---

  // Sets the current colours; an omitted one stays. Foreground 0-31 (16-31 blink),
  // background 0-15 (shown as background mod 8).
  void set_colours(std::optional<int> foreground, std::optional<int> background);
  // Attribute colour 0-15 shows as colour value 0-63.
  void set_palette(int attribute_colour, int colour_value);
  // Rows 1-24 become spaces in the current colours; row 25 stays; cursor to 1,1.
  void clear();
  // Row 1-25, column 1-80; an omitted one stays. Cancels a pending cursor.
  void move_cursor(std::optional<int> row, std::optional<int> column);
  // Prints CP437 text at the cursor with the wrap, scroll and control rules; `line_end`
  // adds a line end after the text.
  void print(std::string_view text, bool line_end);
  // kind 0: the character code (0 reads as 32); otherwise the attribute byte, as shown
  // (with the mouse pointer drawn into it when it covers the cell).
  int read_back(int row, int column, int kind) const;
  // When the cursor is pending: the row the next character takes, and column 1.
  int cursor_row() const;
  int cursor_column() const;
  // Colour text mode 3 afresh: default palette, colours 7 on 0, all 25 rows blank in
  // 7 on 0, cursor to 1,1.
  void reset_mode();

  // --- What front-ends and tests read ---

  // The cell as stored, without the pointer.
  Cell stored(int row, int column) const;
  // The cell as the user sees it, with the mouse pointer drawn in.
  Cell shown(int row, int column) const;
  const std::array<std::uint8_t, 16>& palette() const { return palette_; }
  int foreground() const { return foreground_; }  // 0-31
  int background() const { return background_; }  // 0-15
  // Changes whenever anything the user could see changes (cells, palette, pointer).
  std::uint64_t version() const { return version_; }
  // Number of beeps (code 7) printed so far.
  std::uint64_t beeps() const { return beeps_; }

  // The mouse driver's text pointer: while set, the cell under it shows and reads back
  // with attribute (A AND 77h) XOR 77h. An overlay, so writes under it are never lost.
  void set_pointer(std::optional<CellPosition> cell);
  std::optional<CellPosition> pointer() const { return pointer_; }

 private:
  void put_character(std::uint8_t code);
  void line_end();
  void scroll_up();
  Cell& at(int row, int column) { return cells_[index_of(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index_of(row, column)]; }
  std::uint8_t current_attribute() const;
  void touch() { ++version_; }

  const ErrorReport& errors_;
  std::array<Cell, kCells> cells_{};
  std::array<std::uint8_t, 16> palette_ = kDefaultPalette;
  int foreground_ = 7;
  int background_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool pending_ = false;  // printed into column 80; the next character wraps first
  std::optional<CellPosition> pointer_;
  std::uint64_t version_ = 0;
  std::uint64_t beeps_ = 0;
};

}  // namespace kavra
