#pragma once

// What the window should show: the program run in this process on virtual time with the
// same input the end-to-end tests give the window, its screens rendered by the window's
// own renderer, and compared with screenshots cell by cell.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/picture_layout.h"
#include "platform/machine.h"
#include "support/test_host.h"
#include "window/x11_window.h"

namespace kavra::testing {

// The cell the tests rest the mouse on while they compare pictures, and where in the
// 640x400 picture they put it (its centre).
inline constexpr CellPosition kRestingCell{12, 40};

// Pixel (of the 640x400 picture) at the centre of a cell.
inline int centre_x(int column) {
  return (column - 1) * 8 + 4;
}
inline int centre_y(int row) {
  return (row - 1) * 16 + 8;
}

// The welcome screen and the play screen as the program shows them with the mouse
// resting on kRestingCell, from one run on virtual time: space ends the welcome screen,
// F3 ends play.
class ProgramScreens {
 public:
  ProgramScreens();
  const TextScreen& welcome() const { return *welcome_; }
  const TextScreen& play() const { return *play_; }

 private:
  TestHost host_;
  std::unique_ptr<Machine> machine_;  // owns the error report the screens refer to
  std::optional<TextScreen> welcome_;
  std::optional<TextScreen> play_;
};

// The 8x16 glyphs of a console font by code point, read here straight from the font file
// (a gzip-compressed PSF1 font with its Unicode table), not through the window's font code.
class FontFile {
 public:
  // Nothing when the file cannot be read or is no 8x16 PSF1 font with a Unicode table.
  static std::optional<FontFile> read(const std::string& path);
  // The 16 pixel rows (bit 7 leftmost) of the glyph that shows `code_point`, or nullptr.
  const std::uint8_t* rows(char32_t code_point) const;

 private:
  std::vector<std::uint8_t> glyphs_;
  std::vector<std::pair<char32_t, std::size_t>> glyph_of_;  // code point, glyph
};

// The cells whose look follows from the rules alone, which the screenshot (laid out as the
// window lays it out) shows otherwise: printable ASCII in the glyphs of `font`, spaces and
// the solid and half blocks, in the screen's colours through the typed VGA palette. A
// blinking cell may show its foreground or not; its background is always there.
std::vector<CellPosition> cells_unlike_the_rules(const Screenshot& shot, const TextScreen& screen,
                                                 const FontFile& font);

// The play screen while one key is held (with Shift, if asked), from a run like
// ProgramScreens': the key pressed on the play screen, and the screen taken while it sounds.
class HeldKeyScreen {
 public:
  HeldKeyScreen(std::uint8_t make_code, bool shift);
  const TextScreen& screen() const { return *screen_; }

 private:
  TestHost host_;
  std::unique_ptr<Machine> machine_;
  std::optional<TextScreen> screen_;
};

// The cells where the screenshot's picture (laid out in the window as the window lays it
// out) differs from `screen` rendered with `glyphs` in either blink phase.
std::vector<CellPosition> cells_differing(const Screenshot& shot, const TextScreen& screen,
                                          const Cp437Glyphs& glyphs);

}  // namespace kavra::testing
