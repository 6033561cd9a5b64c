#include "frontend/picture/cp437_glyphs.h"

#include <gtest/gtest.h>

#include "frontend/window/console_fonts.h"
#include "platform/cp437.h"
#include "window/font_builders.h"

namespace kavra::window {
namespace {

using testing::build_psf1;
using testing::build_psf2;
using testing::GlyphEntry;
using testing::rows16;

PsfFont font(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  auto font = PsfFont::parse(bytes, error);
  EXPECT_TRUE(font) << error;
  return *font;
}

GlyphRows uniform(std::uint8_t bits) {
  GlyphRows rows;
  rows.fill(bits);
  return rows;
}

TEST(Cp437Glyphs, BlockElementsAreDrawnAsExactFractionsOfTheCell) {
  // Rows from the top: the upper half is rows 0-7, the lower half rows 8-15.
  auto halves = [](std::uint8_t top, std::uint8_t bottom) {
    GlyphRows rows;
    for (std::size_t y = 0; y < 16; ++y) rows[y] = y < 8 ? top : bottom;
    return rows;
  };
  auto alternating = [](std::uint8_t even, std::uint8_t odd) {
    GlyphRows rows;
    for (std::size_t y = 0; y < 16; ++y) rows[y] = y % 2 == 0 ? even : odd;
    return rows;
  };
  GlyphRows light{};
  for (std::size_t y = 8; y <= 11; ++y) light[y] = 0xFE;
  const std::vector<std::pair<std::uint8_t, GlyphRows>> cases = {
      {219, uniform(0xFF)},            // █
      {223, halves(0xFF, 0x00)},       // ▀
      {220, halves(0x00, 0xFF)},       // ▄
      {221, uniform(0xF0)},            // ▌
      {222, uniform(0x0F)},            // ▐
      {176, alternating(0x11, 0x44)},  // ░
      {177, alternating(0x55, 0xAA)},  // ▒
      {178, alternating(0xDD, 0x77)},  // ▓
      {22, light},                     // the light: a low bar
  };
  // Even a font that has these code points does not draw them.
  std::vector<GlyphEntry> entries;
  for (const auto& [code, rows] : cases)
    entries.push_back({rows16(0x3C), {cp437_to_unicode(code)}, {}});
  const auto glyphs = Cp437Glyphs::from_fonts({font(build_psf1(16, entries))});
  for (const auto& [code, rows] : cases) {
    EXPECT_EQ(glyphs.glyph(code), rows) << int{code};
    EXPECT_EQ(glyphs.source(code), Cp437Glyphs::Source::kDrawn) << int{code};
  }
}

TEST(Cp437Glyphs, FirstFontThatHasTheCodePointWinsElseTheReplacement) {
  const PsfFont first = font(build_psf1(16, {
                                                {rows16(0x01), {U'A'}, {}},
                                                {rows16(0x02), {0xFFFD}, {}},
                                            }));
  const PsfFont second = font(build_psf1(16, {
                                                 {rows16(0x04), {U'A'}, {}},
                                                 {rows16(0x08), {0x263A}, {}},  // ☺, code 1
                                                 {rows16(0x10), {0x25B6}, {}},  // ▶ for ►
                                                 {rows16(0x20), {0xFFFD}, {}},
                                             }));
  const PsfFont wrong_size =
      font(build_psf2(9, 16, 4, {{std::vector<std::uint8_t>(32, 0xFF), {U'B'}, {}}}));
  const auto glyphs = Cp437Glyphs::from_fonts({wrong_size, first, second});
  EXPECT_EQ(glyphs.glyph('A'), uniform(0x01));
  EXPECT_EQ(glyphs.glyph(1), uniform(0x08));
  EXPECT_EQ(glyphs.glyph(16), uniform(0x10));  // ► shown by its triangle twin
  EXPECT_EQ(glyphs.source(16), Cp437Glyphs::Source::kFont);
  // 'B' is only in the 9-wide font, which does not fit the cells.
  EXPECT_EQ(glyphs.glyph('B'), uniform(0x02));
  EXPECT_EQ(glyphs.source('B'), Cp437Glyphs::Source::kReplacement);
}

TEST(Cp437Glyphs, WithoutFontsEveryGlyphButTheBlocksIsAVisibleBox) {
  const auto glyphs = Cp437Glyphs::from_fonts({});
  EXPECT_EQ(glyphs.source('A'), Cp437Glyphs::Source::kReplacement);
  EXPECT_NE(glyphs.glyph('A'), GlyphRows{});
  EXPECT_EQ(glyphs.glyph(219), uniform(0xFF));
}

TEST(Cp437Glyphs, InstalledFontsCoverTheWholeCharacterSet) {
  std::string error;
  const auto fonts = load_console_fonts(default_console_font_directories(), error);
  if (fonts.empty()) GTEST_SKIP() << error;
  const auto glyphs = Cp437Glyphs::from_fonts(fonts);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    EXPECT_NE(glyphs.source(static_cast<std::uint8_t>(code)), Cp437Glyphs::Source::kReplacement)
        << "code " << code << " U+" << std::hex
        << static_cast<std::uint32_t>(cp437_to_unicode(static_cast<std::uint8_t>(code)));
  }
  // The glyphs are the font's own: 'A' of the first font, pixel for pixel.
  const auto a = fonts[0].glyph_for(U'A');
  // The first font must have 'A' itself; otherwise the glyph could come from a later font and
  // there would be nothing to compare.
  ASSERT_TRUE(a);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(glyphs.pixel('A', x, y), fonts[0].pixel(*a, x, y));
  }
  // Double-line box drawing keeps its two lines: "═" has two lit rows.
  int lit_rows = 0;
  for (std::uint8_t bits : glyphs.glyph(205)) lit_rows += bits == 0xFF ? 1 : 0;
  EXPECT_EQ(lit_rows, 2);
}

}  // namespace
}  // namespace kavra::window
