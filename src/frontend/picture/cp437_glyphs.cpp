#include "frontend/picture/cp437_glyphs.h"

#include "platform/cp437.h"

namespace kavra {
namespace {

GlyphRows rows_filled(int first_row, int last_row, std::uint8_t bits) {
  GlyphRows rows{};
  for (int y = first_row; y <= last_row; ++y) rows[static_cast<std::size_t>(y)] = bits;
  return rows;
}

// A shade: two alternating row patterns, as the VGA character set draws them.
GlyphRows rows_shaded(std::uint8_t even_rows, std::uint8_t odd_rows) {
  GlyphRows rows{};
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = (y % 2 == 0) ? even_rows : odd_rows;
  return rows;
}

// Code points a font may show under a neighbouring name: the CP437 pointers have
// triangle twins in many fonts.
std::optional<char32_t> stand_in_for(char32_t code_point) {
  switch (code_point) {
    case 0x25BA:
      return 0x25B6;  // black right-pointing pointer -> triangle
    case 0x25C4:
      return 0x25C0;  // black left-pointing pointer -> triangle
    case 0x00A0:
      return 0x0020;  // no-break space -> space
    case 0x2219:
      return 0x00B7;  // bullet operator -> middle dot
    default:
      return std::nullopt;
  }
}

GlyphRows glyph_rows(const PsfFont& font, int glyph) {
  GlyphRows rows{};
  for (int y = 0; y < Cp437Glyphs::kHeight; ++y) {
    std::uint8_t bits = 0;
    for (int x = 0; x < Cp437Glyphs::kWidth; ++x) {
      if (font.pixel(glyph, x, y)) bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
    }
    rows[static_cast<std::size_t>(y)] = bits;
  }
  return rows;
}

// A hollow box, for when not even a replacement glyph can be had.
GlyphRows hollow_box() {
  GlyphRows rows = rows_filled(3, 12, 0x82);
  rows[3] = rows[12] = 0xFE;
  return rows;
}

}  // namespace

std::optional<GlyphRows> drawn_block_element(char32_t code_point) {
  switch (code_point) {
    case 0x2588:
      return rows_filled(0, 15, 0xFF);  // full block
    case 0x2580:
      return rows_filled(0, 7, 0xFF);  // upper half
    case 0x2584:
      return rows_filled(8, 15, 0xFF);  // lower half
    case 0x258C:
      return rows_filled(0, 15, 0xF0);  // left half
    case 0x2590:
      return rows_filled(0, 15, 0x0F);  // right half
    case 0x2591:
      return rows_shaded(0x11, 0x44);  // light shade
    case 0x2592:
      return rows_shaded(0x55, 0xAA);  // medium shade
    case 0x2593:
      return rows_shaded(0xDD, 0x77);  // dark shade
    case 0x25AC:
      return rows_filled(8, 11, 0xFE);  // the light, code 22: a low filled bar
    default:
      return std::nullopt;
  }
}

Cp437Glyphs Cp437Glyphs::from_fonts(const std::vector<PsfFont>& fonts) {
  std::vector<const PsfFont*> usable;
  for (const PsfFont& font : fonts) {
    if (font.width() == kWidth && font.height() == kHeight) usable.push_back(&font);
  }

  std::optional<GlyphRows> replacement;
  for (const PsfFont* font : usable) {
    for (char32_t candidate : {char32_t{0xFFFD}, char32_t{'?'}}) {
      if (const auto glyph = font->glyph_for(candidate)) {
        replacement = glyph_rows(*font, *glyph);
        break;
      }
    }
    if (replacement) break;
  }

  Cp437Glyphs glyphs;
  for (int code = 0; code < 256; ++code) {
    const auto index = static_cast<std::size_t>(code);
    const char32_t code_point = cp437_to_unicode(static_cast<std::uint8_t>(code));
    if (const auto drawn = drawn_block_element(code_point)) {
      glyphs.glyphs_[index] = *drawn;
      glyphs.sources_[index] = Source::kDrawn;
      continue;
    }
    std::optional<GlyphRows> found;
    const auto stand_in = stand_in_for(code_point);
    for (const PsfFont* font : usable) {
      auto glyph = font->glyph_for(code_point);
      if (!glyph && stand_in) glyph = font->glyph_for(*stand_in);
      if (glyph) {
        found = glyph_rows(*font, *glyph);
        break;
      }
    }
    glyphs.glyphs_[index] = found ? *found : replacement ? *replacement : hollow_box();
    glyphs.sources_[index] = found ? Source::kFont : Source::kReplacement;
  }
  return glyphs;
}

}  // namespace kavra
