/*
 * Keeps a pixel picture of the text screen by working out each cell's character and two colours,
 * comparing them with those stored for that cell, and repainting the cell only where they differ.
 */
#include "frontend/picture/screen_renderer.h"

namespace kavra {

ScreenRenderer::ScreenRenderer(const Cp437Glyphs& glyphs)
    : glyphs_(glyphs), pixels_(static_cast<std::size_t>(kWidth) * kHeight, 0) {}

bool ScreenRenderer::render(const TextScreen& screen, bool blinking_shown) {
  const auto& palette = screen.palette();
  bool changed = false;
  int blinking = 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell cell = screen.shown(row, column);
      const bool blinks = cell.blinks();
      blinking += blinks ? 1 : 0;
      Look look;
      look.character = cell.character;
      look.background_rgb = colour_value_rgb(palette[cell.background()]);
      // A blinking cell in its hidden phase takes the background colour for both, so a turn of the
      // phase shows up as a changed look and needs no case of its own.
      look.foreground_rgb = (blinks && !blinking_shown)
                                ? look.background_rgb
                                : colour_value_rgb(palette[cell.foreground()]);
      // Stored looks start with this false, so the first render draws every cell, even one with
      // character 0 in black on black.
      look.drawn = true;
      auto& previous = looks_[TextScreen::index_of(row, column)];
      if (previous == look) continue;
      previous = look;
      draw_cell(row, column, look);
      changed = true;
    }
  }
  blinking_cells_ = blinking;
  return changed;
}

void ScreenRenderer::draw_cell(int row, int column, const Look& look) {
  const int left = (column - 1) * Cp437Glyphs::kWidth;
  const int top = (row - 1) * Cp437Glyphs::kHeight;
  const GlyphRows& glyph = glyphs_.glyph(look.character);
  for (int y = 0; y < Cp437Glyphs::kHeight; ++y) {
    std::uint32_t* out =
        &pixels_[static_cast<std::size_t>(top + y) * kWidth + static_cast<std::size_t>(left)];
    const std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
    for (int x = 0; x < Cp437Glyphs::kWidth; ++x) {
      out[x] = (bits & (0x80 >> x)) ? look.foreground_rgb : look.background_rgb;
    }
  }
}

}  // namespace kavra
