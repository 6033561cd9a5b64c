/*
 * Turns a grid of character cells into escape sequences that carry only the differences from the
 * frame before. frame() maps the image's palette to terminal colours, look_of() turns each cell
 * into a glyph and colours, and a cell that differs from its entry in shown_ goes out through a
 * cursor move, set_pen() and append_glyph(). The pen, cursor and line-drawing members describe the
 * terminal as it stands after the returned bytes, so these must be written completely and in
 * order, or invalidate() called. When the screen does not fit, enlarge_frame() answers instead.
 */
#include "frontend/terminal/renderer.h"

#include <algorithm>

#include "frontend/terminal/colours.h"
#include "platform/cp437.h"

namespace kavra::terminal {
namespace {

constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

void append_number(std::string& out, unsigned value) {
  out += std::to_string(value);
}

char32_t glyph_of(std::uint8_t code) {
  // 0 and 255 show as blanks; a plain space keeps every terminal's width count simple.
  if (code == 0 || code == 255) return U' ';
  return cp437_to_unicode(code);
}

}  // namespace

ScreenImage ScreenImage::of(const TextScreen& screen) {
  ScreenImage image;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      image.at(row, column) = screen.shown(row, column);
    }
  }
  image.palette = screen.palette();
  return image;
}

bool ScreenImage::blinks() const {
  return std::any_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.blinks(); });
}

void Renderer::resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  invalidate();
}

// The old looks stay in shown_, but frame() compares with them only while valid_ is set. Clearing
// request_shown_ lets a terminal that is still too small get its request again, with the new size
// in it. line_drawing_ needs no reset, as frame() leaves it false.
void Renderer::invalidate() {
  valid_ = false;
  request_shown_ = false;
  pen_foreground_ = pen_background_ = kUnknown;
  cursor_row_ = cursor_column_ = 0;
}

std::string Renderer::enlarge_request(int rows, int columns) {
  return "KAVRA needs 80x25: please enlarge this terminal (now " + std::to_string(columns) + "x" +
         std::to_string(rows) + "); F3 or Ctrl+C quits";
}

Renderer::TerminalColour Renderer::terminal_colour(std::uint8_t colour_value) const {
  const Rgb rgb = rgb_of_colour_value(colour_value);
  switch (mode_) {
    case ColourMode::k256:
      return static_cast<TerminalColour>(nearest_256_colour(rgb));
    case ColourMode::k16:
    case ColourMode::k8:
      return static_cast<TerminalColour>(nearest_16_colour(rgb));
    case ColourMode::kTrueColour:
      break;
  }
  return (TerminalColour{rgb.red} << 16) | (TerminalColour{rgb.green} << 8) | rgb.blue;
}

Renderer::TerminalColour Renderer::background_colour(TerminalColour colour) const {
  return mode_ == ColourMode::k8 ? colour & 7 : colour;
}

// Appends the bare parameters; set_pen() adds the escape and the final 'm'. Foreground 12 gives 94
// in k16 and 1;34 in k8, while foreground 4 in k8 gives 22;34: the 22 takes off bold left by an
// earlier bright colour.
void Renderer::append_colour(std::string& out, bool foreground, TerminalColour colour) const {
  if (mode_ == ColourMode::k16) {
    // 30-37 and 40-47, their bright forms 90-97 and 100-107.
    append_number(out,
                  (colour < 8 ? (foreground ? 30 : 40) : (foreground ? 90 : 100)) + colour % 8);
    return;
  }
  if (mode_ == ColourMode::k8) {
    // Bold brightens a foreground; a background is one of the 8 already.
    if (foreground) out += colour < 8 ? "22;" : "1;";
    append_number(out, (foreground ? 30 : 40) + colour % 8);
    return;
  }
  out += foreground ? "38;" : "48;";
  if (mode_ == ColourMode::k256) {
    out += "5;";
    append_number(out, colour);
    return;
  }
  out += "2;";
  append_number(out, (colour >> 16) & 0xFF);
  out += ';';
  append_number(out, (colour >> 8) & 0xFF);
  out += ';';
  append_number(out, colour & 0xFF);
}

// No real colour equals kUnknown, since truecolour ends at 0xFFFFFF, so the first real colour
// after invalidate() is written. A kAny foreground leaves the pen alone. Both changes share one
// sequence: 15 on 1 in k16 gives 97;41.
void Renderer::set_pen(std::string& out, TerminalColour foreground, TerminalColour background) {
  const bool change_foreground = foreground != kAny && foreground != pen_foreground_;
  const bool change_background = background != pen_background_;
  if (!change_foreground && !change_background) return;
  out += "\x1b[";
  if (change_foreground) {
    append_colour(out, true, foreground);
    pen_foreground_ = foreground;
  }
  if (change_background) {
    if (change_foreground) out += ';';
    append_colour(out, false, background);
    pen_background_ = background;
  }
  out += 'm';
}

std::string Renderer::enlarge_frame() {
  if (request_shown_) return {};
  std::string out(kBeginUpdate);
  out += "\x1b[0m\x1b[2J";
  // Wrapped at spaces onto as many lines as the terminal has, so all of it can be read.
  const std::string request = enlarge_request(rows_, columns_);
  const auto width = static_cast<std::size_t>(std::max(columns_, 1));
  std::string_view request_left = request;
  for (int row = 1; row <= rows_ && !request_left.empty(); ++row) {
    std::size_t length = std::min(request_left.size(), width);
    if (length < request_left.size()) {
      // Searching from index length, one past the last column, keeps a word that ends exactly at
      // the edge: at width 11 the first line is "KAVRA needs", at width 10 only "KAVRA". A word
      // longer than the width is cut there.
      const std::size_t space = request_left.rfind(' ', length);
      if (space != std::string_view::npos && space > 0) length = space;
    }
    out += "\x1b[";
    append_number(out, static_cast<unsigned>(row));
    out += ";1H";
    out += request_left.substr(0, length);
    request_left.remove_prefix(length);
    while (!request_left.empty() && request_left.front() == ' ') request_left.remove_prefix(1);
  }
  out += kEndUpdate;
  // invalidate() clears request_shown_, so the flag is set after it; otherwise the request would
  // go out again with every frame.
  invalidate();
  request_shown_ = true;
  return out;
}

Renderer::Look Renderer::look_of(std::uint8_t code, TerminalColour foreground,
                                 TerminalColour background) const {
  if (characters_ == CharacterSet::kUtf8) {
    const char32_t glyph = glyph_of(code);
    return Look{glyph, glyph == U' ' ? kAny : foreground, background};
  }
  const NarrowGlyph narrow = narrow_glyph_of(code);
  switch (narrow.kind) {
    // A solid block is drawn as a space whose background is the block's colour. With 8 colours
    // that costs brightness: 15 becomes background 7.
    case NarrowGlyph::Kind::kSolid:
      return Look{U' ', kAny, background_colour(foreground)};
    // The 0x100 bit keeps byte 0x71 of the line-drawing set (0x171) unequal to the letter q (0x71)
    // when frame() compares looks; append_glyph() masks it off again.
    case NarrowGlyph::Kind::kLineDrawing:
      return Look{
          static_cast<char32_t>(kLineDrawingGlyph | static_cast<unsigned char>(narrow.byte)),
          foreground, background};
    case NarrowGlyph::Kind::kAscii:
      break;
  }
  const char32_t glyph = static_cast<unsigned char>(narrow.byte);
  return Look{glyph, glyph == U' ' ? kAny : foreground, background};
}

void Renderer::append_glyph(std::string& out, char32_t glyph) {
  if (characters_ == CharacterSet::kUtf8) {
    append_utf8(out, glyph);
    return;
  }
  // A blank is the same in both sets, so it never switches.
  const bool line_drawing = (glyph & kLineDrawingGlyph) != 0;
  if (glyph != U' ' && line_drawing != line_drawing_) {
    out += line_drawing ? "\x1b(0" : "\x1b(B";
    line_drawing_ = line_drawing;
  }
  out += static_cast<char>(glyph & 0x7F);
}

void Renderer::end_line_drawing(std::string& out) {
  if (!line_drawing_) return;
  out += "\x1b(B";
  line_drawing_ = false;
}

std::string Renderer::frame(const ScreenImage& image, bool blink_visible) {
  if (!fits()) return enlarge_frame();

  std::array<TerminalColour, 16> colours{};
  std::array<TerminalColour, 16> backgrounds{};
  // Looks hold terminal colours, not palette indexes, so a palette change rewrites just the cells
  // whose colours come out different.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = terminal_colour(image.palette[i]);
    backgrounds[i] = background_colour(colours[i]);
  }

  std::string out;
  if (!valid_) {
    // Start from a terminal painted black, so the margins around the screen are black.
    out += kBeginUpdate;
    out += "\x1b[0m";
    // The reset dropped the colours set before, so the pen must count as unknown, or set_pen()
    // could skip the black background that the erase paints with.
    pen_foreground_ = pen_background_ = kUnknown;
    set_pen(out, kAny, background_colour(terminal_colour(0)));
    out += "\x1b[2J";
    cursor_row_ = cursor_column_ = 0;
  }

  const int top = top_row();
  const int left = left_column();
  for (int row = 1; row <= ScreenImage::kRows; ++row) {
    for (int column = 1; column <= ScreenImage::kColumns; ++column) {
      const Cell cell = image.at(row, column);
      const bool hidden = cell.blinks() && !blink_visible;
      const Look wanted = look_of(hidden ? std::uint8_t{' '} : cell.character,
                                  colours[cell.foreground()], backgrounds[cell.background()]);

      Look& shown = shown_[TextScreen::index_of(row, column)];
      // valid_ stays false through a full redraw, so no cell is skipped then. A blank matches
      // whatever foreground was recorded, because none of it shows.
      if (valid_ && shown.glyph == wanted.glyph && shown.background == wanted.background &&
          (wanted.foreground == kAny || shown.foreground == wanted.foreground)) {
        continue;
      }
      // Opening the update at the first difference leaves an unchanged frame empty.
      if (out.empty()) out += kBeginUpdate;
      const int terminal_row = top + row - 1;
      const int terminal_column = left + column - 1;
      if (cursor_row_ != terminal_row || cursor_column_ != terminal_column) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(terminal_row));
        out += ';';
        append_number(out, static_cast<unsigned>(terminal_column));
        out += 'H';
      }
      set_pen(out, wanted.foreground, wanted.background);
      append_glyph(out, wanted.glyph);
      shown = Look{wanted.glyph, wanted.foreground == kAny ? pen_foreground_ : wanted.foreground,
                   wanted.background};
      cursor_row_ = terminal_row;
      // With autowrap off the cursor stays in the last column; don't count on it there.
      cursor_column_ = terminal_column < columns_ ? terminal_column + 1 : 0;
    }
  }
  valid_ = true;
  // An unchanged frame stays empty here, as line_drawing_ is true only after a glyph was written.
  end_line_drawing(out);
  if (!out.empty()) out += kEndUpdate;
  return out;
}

}  // namespace kavra::terminal
