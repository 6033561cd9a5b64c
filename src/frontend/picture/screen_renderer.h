#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/picture/cp437_glyphs.h"
#include "frontend/vga_look.h"
#include "platform/text_screen.h"

namespace kavra {

// Draws the text screen, as the user sees it (mouse pointer included), into a picture of
// 640x400 pixels: 80x25 cells of 8x16. Pure: no display is involved.
class ScreenRenderer {
 public:
  static constexpr int kWidth = TextScreen::kColumns * Cp437Glyphs::kWidth;
  static constexpr int kHeight = TextScreen::kRows * Cp437Glyphs::kHeight;

  // `glyphs` must outlive the renderer.
  explicit ScreenRenderer(const Cp437Glyphs& glyphs);

  // Brings the picture up to date with `screen`; a cell whose look has not changed since
  // the last call is not drawn again. `blinking_shown` is the blink phase. Returns
  // whether any cell changed.
  bool render(const TextScreen& screen, bool blinking_shown);
  // Whether a cell of the last render blinks, so the picture changes with the phase.
  bool has_blinking_cells() const { return blinking_cells_ > 0; }

  // Pixels as 0x00RRGGBB, row by row from the top left.
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::uint32_t pixel(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  }

 private:
  // What a cell looks like: its glyph and the two colours drawn.
  struct Look {
    std::uint8_t character = 0;
    std::uint32_t foreground_rgb = 0;
    std::uint32_t background_rgb = 0;
    bool drawn = false;
    bool operator==(const Look&) const = default;
  };

  void draw_cell(int row, int column, const Look& look);

  const Cp437Glyphs& glyphs_;
  std::vector<std::uint32_t> pixels_;
  std::array<Look, TextScreen::kCells> looks_{};
  int blinking_cells_ = 0;
};

}  // namespace kavra
