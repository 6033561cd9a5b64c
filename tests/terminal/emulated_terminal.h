#pragma once

// A terminal emulator (libvterm) to replay bytes through, for checking what a real
// terminal would show.

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kavra::testing {

// The colour of a cell as the emulator holds it: an RGB value or a palette index.
struct EmulatedColour {
  bool indexed = false;
  int index = -1;
  std::uint8_t red = 0, green = 0, blue = 0;
  bool is_default = false;
};

struct EmulatedCell {
  char32_t glyph = U' ';
  EmulatedColour foreground;
  EmulatedColour background;
};

class EmulatedTerminal {
 public:
  // Without `utf8` the emulator reads bytes as a terminal in an 8-bit locale does: 0x80-0x9F
  // are control codes.
  EmulatedTerminal(int rows, int columns, bool utf8 = true) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() { vterm_free(vt_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  // Shows bold in colours 0-7 as their bright forms 8-15, as xterm and the Linux console do.
  void show_bold_as_bright() { vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1); }

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Row and column count from 1.
  EmulatedCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    EmulatedCell result;
    result.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    result.foreground = colour(cell.fg);
    result.background = colour(cell.bg);
    return result;
  }

  // The glyphs of a row from `column`, `length` cells long, as UTF-32.
  std::u32string text(int row, int column, int length) const {
    std::u32string text;
    for (int i = 0; i < length; ++i) text += cell(row, column + i).glyph;
    return text;
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  EmulatedColour colour(VTermColor c) const {
    EmulatedColour result;
    result.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
      result.indexed = true;
      result.index = c.indexed.idx;
    } else {
      result.red = c.rgb.red;
      result.green = c.rgb.green;
      result.blue = c.rgb.blue;
    }
    return result;
  }

  int rows_;
  int columns_;
  VTerm* vt_;
  ::VTermScreen* screen_;
};

// UTF-8 to UTF-32, for comparing screen texts.
inline std::u32string utf32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += code;
    i += length;
  }
  return out;
}

}  // namespace kavra::testing
