#include "frontend/picture/screen_renderer.h"

#include <gtest/gtest.h>

#include "frontend/window/console_fonts.h"
#include "platform/cp437.h"
#include "window/font_builders.h"

namespace kavra::window {
namespace {

TEST(ColourValueRgb, TwoThirdsAndOneThirdBitsOfEachChannel) {
  const std::vector<std::pair<int, std::uint32_t>> cases = {
      {0, 0x000000},  {1, 0x0000AA},  {2, 0x00AA00},  {4, 0xAA0000},  {7, 0xAAAAAA},
      {8, 0x000055},  {16, 0x005500}, {32, 0x550000}, {20, 0xAA5500},  // brown
      {56, 0x555555}, {57, 0x5555FF}, {60, 0xFF5555}, {63, 0xFFFFFF}, {24, 0x005555},
      {14, 0xAAAA55}, {3, 0x00AAAA},  // the play screen's remapped entries
  };
  for (const auto& [value, rgb] : cases) {
    EXPECT_EQ(colour_value_rgb(static_cast<std::uint8_t>(value)), rgb) << value;
  }
}

TEST(BlinkPhase, ShowsThenHidesAboutTwiceASecond) {
  EXPECT_TRUE(blinking_characters_shown(0.0));
  EXPECT_TRUE(blinking_characters_shown(kBlinkPeriod_s * 0.49));
  EXPECT_FALSE(blinking_characters_shown(kBlinkPeriod_s * 0.51));
  EXPECT_TRUE(blinking_characters_shown(kBlinkPeriod_s * 7.2));
  EXPECT_GT(1 / kBlinkPeriod_s, 1.7);
  EXPECT_LT(1 / kBlinkPeriod_s, 2.2);
}

// Renders screens drawn through the console's own operations with a font whose glyphs
// are known, and checks cells pixel by pixel.
class Rendering : public ::testing::Test {
 protected:
  Rendering()
      : errors_([](std::string_view) { FAIL() << "unexpected error report"; }),
        screen_(errors_),
        glyphs_(make_glyphs()),
        renderer_(glyphs_) {}

  static Cp437Glyphs make_glyphs() {
    // 'A': left column and top row lit; 'B': a checkerboard, one pixel per square.
    std::vector<std::uint8_t> a(16, 0x80);
    a[0] = 0xFF;
    std::vector<std::uint8_t> b;
    for (int y = 0; y < 16; ++y) b.push_back(y % 2 ? 0x55 : 0xAA);
    std::string error;
    auto font = PsfFont::parse(
        testing::build_psf1(16, {{a, {U'A'}, {}}, {b, {U'B'}, {}}, {{}, {U' '}, {}}}), error);
    return Cp437Glyphs::from_fonts({*font});
  }

  void print_at(int row, int column, int foreground, int background, std::string_view text) {
    screen_.set_colours(foreground, background);
    screen_.move_cursor(row, column);
    screen_.print(text, false);
  }

  // Checks every pixel of a cell against the glyph and two colours.
  void expect_cell(int row, int column, std::uint8_t code, std::uint32_t foreground,
                   std::uint32_t background) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t want = glyphs_.pixel(code, x, y) ? foreground : background;
        wrong += renderer_.pixel((column - 1) * 8 + x, (row - 1) * 16 + y) != want ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << "cell " << row << "," << column;
  }

  ErrorReport errors_;
  TextScreen screen_;
  Cp437Glyphs glyphs_;
  ScreenRenderer renderer_;
};

TEST_F(Rendering, CellsShowTheirGlyphInPaletteColours) {
  print_at(1, 1, 14, 1, "A");
  print_at(25, 80, 4, 7, "B");
  print_at(12, 40, 15, 0, "\xDB\xDD");  // █▌ as on the organ's keys
  screen_.set_palette(1, 24);           // the play screen's dark cyan
  EXPECT_TRUE(renderer_.render(screen_, true));
  expect_cell(1, 1, 'A', 0xFFFF55, 0x005555);
  expect_cell(25, 80, 'B', 0xAA0000, 0xAAAAAA);
  expect_cell(12, 40, 219, 0xFFFFFF, 0x000000);
  expect_cell(12, 41, 221, 0xFFFFFF, 0x000000);
  // The last cell really sits in the picture's bottom right corner.
  EXPECT_EQ(renderer_.pixel(639, 399), 0xAA0000u);  // checkerboard row 15 ends lit
  EXPECT_EQ(renderer_.pixel(638, 399), 0xAAAAAAu);
  // Untouched cells are blank in 7 on 0.
  expect_cell(2, 2, ' ', 0xAAAAAA, 0x000000);
}

TEST_F(Rendering, BlinkingForegroundComesAndGoesOverItsBackground) {
  // Foreground 28 is 12 blinking; background 1 keeps only bits 4-6 of the attribute.
  print_at(5, 5, 28, 1, "A");
  ASSERT_EQ(screen_.stored(5, 5).attribute, 0x9C);
  renderer_.render(screen_, true);
  EXPECT_TRUE(renderer_.has_blinking_cells());
  expect_cell(5, 5, 'A', 0xFF5555, 0x0000AA);
  EXPECT_TRUE(renderer_.render(screen_, false));
  expect_cell(5, 5, 'A', 0x0000AA, 0x0000AA);
  print_at(5, 5, 12, 1, "A");
  renderer_.render(screen_, false);
  EXPECT_FALSE(renderer_.has_blinking_cells());
  expect_cell(5, 5, 'A', 0xFF5555, 0x0000AA);
}

TEST_F(Rendering, MousePointerShowsAsTheScreenDrawsIt) {
  print_at(13, 76, 12, 0, "B");
  screen_.set_pointer(CellPosition{13, 76});
  renderer_.render(screen_, true);
  // Attribute 0x0C under the pointer shows as (0x0C AND 0x77) XOR 0x77 = 0x73.
  expect_cell(13, 76, 'B', 0x00AAAA, 0xAAAAAA);
  screen_.set_pointer(std::nullopt);
  EXPECT_TRUE(renderer_.render(screen_, true));
  expect_cell(13, 76, 'B', 0xFF5555, 0x000000);
}

TEST_F(Rendering, RedrawingOnlyChangedCellsEndsEqualToAFreshPicture) {
  print_at(3, 3, 2, 4, "ABBA");
  renderer_.render(screen_, true);
  EXPECT_FALSE(renderer_.render(screen_, true));  // nothing changed
  print_at(3, 4, 9, 6, "A");
  screen_.set_palette(4, 63);
  screen_.set_pointer(CellPosition{3, 6});
  print_at(20, 1, 31, 7, "B");
  EXPECT_TRUE(renderer_.render(screen_, false));
  ScreenRenderer fresh(glyphs_);
  fresh.render(screen_, false);
  EXPECT_EQ(renderer_.pixels(), fresh.pixels());
}

TEST(RenderingWithInstalledFonts, OrganKeyCellsAreWhiteAndBlackHalves) {
  std::string error;
  const auto fonts = load_console_fonts(default_console_font_directories(), error);
  if (fonts.empty()) GTEST_SKIP() << error;
  const auto glyphs = Cp437Glyphs::from_fonts(fonts);
  ErrorReport errors([](std::string_view) { FAIL(); });
  TextScreen screen(errors);
  screen.set_colours(15, 0);
  screen.move_cursor(17, 6);
  screen.print(cp437("█▌╔"), false);
  ScreenRenderer renderer(glyphs);
  renderer.render(screen, true);
  // █: all 8x16 white; ▌: four white columns then four black ones.
  for (int y = 16 * 16; y < 17 * 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(renderer.pixel(5 * 8 + x, y), 0xFFFFFFu);
      EXPECT_EQ(renderer.pixel(6 * 8 + x, y), x < 4 ? 0xFFFFFFu : 0u);
    }
  }
  // ╔ from the font: its pixels are white exactly where the font's glyph is lit.
  const auto corner = fonts[0].glyph_for(0x2554);
  ASSERT_TRUE(corner);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(renderer.pixel(7 * 8 + x, 16 * 16 + y),
                fonts[0].pixel(*corner, x, y) ? 0xFFFFFFu : 0u);
    }
  }
}

}  // namespace
}  // namespace kavra::window
