#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend/terminal/character_set.h"
#include "platform/text_screen.h"

namespace kavra::terminal {

// What the emulated screen shows: its cells with the mouse pointer drawn in, and the
// palette they are seen through.
struct ScreenImage {
  static constexpr int kRows = TextScreen::kRows;
  static constexpr int kColumns = TextScreen::kColumns;

  std::array<Cell, TextScreen::kCells> cells{};
  std::array<std::uint8_t, 16> palette = TextScreen::kDefaultPalette;

  static ScreenImage of(const TextScreen& screen);
  Cell& at(int row, int column) { return cells[TextScreen::index_of(row, column)]; }
  const Cell& at(int row, int column) const { return cells[TextScreen::index_of(row, column)]; }
  // Whether any cell has the blink attribute.
  bool blinks() const;
};

// How colours are told to the terminal: as RGB, as the nearest of xterm's 256-colour
// palette, or as the nearest of the 16 ANSI colours. With 8 colours the bright half of the
// 16 is a bold foreground, as such terminals show bold, and a background loses its
// brightness, as it does on such a terminal.
enum class ColourMode : std::uint8_t { kTrueColour, k256, k16, k8 };

// Turns screen images into the bytes that show them on a terminal, centred in it with
// black around. Pure: it keeps what the terminal shows (glyph and colours of every cell,
// the pen colours and the cursor) and writes only what differs, each frame as one
// synchronized update. A terminal smaller than 80x25 gets a request to enlarge it (wrapped
// to its width) instead; once it is large enough the next frame redraws everything. Where the
// terminal has no UTF-8 it writes printable ASCII only, with lines from the DEC line-drawing set,
// and each frame ends with ASCII designated again.
class Renderer {
 public:
  explicit Renderer(ColourMode mode, CharacterSet characters = CharacterSet::kUtf8)
      : mode_(mode), characters_(characters) {}

  // The terminal has this size now; a change redraws everything in the next frame.
  void resize(int rows, int columns);
  // What the terminal shows is unknown (it was handed back to the shell, say): the next
  // frame redraws everything.
  void invalidate();
  // The bytes that bring the terminal from what it shows to `image`, with blinking
  // characters visible when `blink_visible`; empty when nothing changes.
  std::string frame(const ScreenImage& image, bool blink_visible);

  bool fits() const { return rows_ >= ScreenImage::kRows && columns_ >= ScreenImage::kColumns; }
  // The terminal row and column (from 1) of the screen's top left cell.
  int top_row() const { return (rows_ - ScreenImage::kRows) / 2 + 1; }
  int left_column() const { return (columns_ - ScreenImage::kColumns) / 2 + 1; }
  ColourMode mode() const { return mode_; }
  CharacterSet characters() const { return characters_; }

  // The request shown while the terminal is too small.
  static std::string enlarge_request(int rows, int columns);

 private:
  // A colour as the terminal is told it: 0xRRGGBB in truecolour, the index in 256 or 16
  // colours (0-15 with 8 colours too, bold making 8-15).
  using TerminalColour = std::uint32_t;
  static constexpr TerminalColour kUnknown = 0xFFFFFFFF;  // not known to the renderer
  static constexpr TerminalColour kAny = 0xFFFFFFFE;      // a blank cell's foreground

  // A glyph as written: a code point in UTF-8; without it an ASCII byte, or
  // kLineDrawingGlyph plus the byte that draws it in the DEC line-drawing set.
  static constexpr char32_t kLineDrawingGlyph = 0x100;

  struct Look {
    char32_t glyph = U' ';
    TerminalColour foreground = kUnknown;
    TerminalColour background = kUnknown;
  };

  TerminalColour terminal_colour(std::uint8_t colour_value) const;
  // A background as the terminal can show it.
  TerminalColour background_colour(TerminalColour colour) const;
  void append_colour(std::string& out, bool foreground, TerminalColour colour) const;
  void set_pen(std::string& out, TerminalColour foreground, TerminalColour background);
  std::string enlarge_frame();
  // The look of glyph `code` in colours `foreground` on `background`.
  Look look_of(std::uint8_t code, TerminalColour foreground, TerminalColour background) const;
  void append_glyph(std::string& out, char32_t glyph);
  void end_line_drawing(std::string& out);

  ColourMode mode_;
  CharacterSet characters_;
  bool line_drawing_ = false;  // the terminal's G0 is the DEC line-drawing set
  int rows_ = ScreenImage::kRows;
  int columns_ = ScreenImage::kColumns;
  bool valid_ = false;  // shown_ holds what the terminal shows
  bool request_shown_ = false;
  std::array<Look, TextScreen::kCells> shown_{};
  TerminalColour pen_foreground_ = kUnknown;
  TerminalColour pen_background_ = kUnknown;
  int cursor_row_ = 0;  // terminal cell the next glyph goes to; 0 when unknown
  int cursor_column_ = 0;
};

}  // namespace kavra::terminal
