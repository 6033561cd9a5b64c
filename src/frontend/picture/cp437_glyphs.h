#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/picture/psf_font.h"

namespace kavra {

// One 8x16 glyph: a byte per pixel row from the top, bit 7 the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, 16>;

// The block elements of code page 437 (full, half and shaded blocks) and the light, code
// 22, drawn as exact cell fractions rather than taken from a font, so halves meet halves
// without seams. nullopt for any other code point.
std::optional<GlyphRows> drawn_block_element(char32_t code_point);

// The 256 glyphs of the text screen's character set, 8 pixels wide and 16 high, taken
// through the CP437-to-Unicode map from a list of console fonts.
class Cp437Glyphs {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;

  enum class Source : std::uint8_t { kDrawn, kFont, kReplacement };

  // Each code takes the block element drawn directly, else the glyph of the first font
  // (in the order given) that shows its code point or a close stand-in, else the first
  // font's replacement glyph. Fonts of another cell size than 8x16 are passed over.
  static Cp437Glyphs from_fonts(const std::vector<PsfFont>& fonts);

  const GlyphRows& glyph(std::uint8_t code) const { return glyphs_[code]; }
  Source source(std::uint8_t code) const { return sources_[code]; }
  bool pixel(std::uint8_t code, int x, int y) const {
    return (glyphs_[code][static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
  }

 private:
  std::array<GlyphRows, 256> glyphs_{};
  std::array<Source, 256> sources_{};
};

}  // namespace kavra
