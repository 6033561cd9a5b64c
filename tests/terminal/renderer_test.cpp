// The renderer checked against a real terminal emulator: whatever chain of frames it
// writes, the emulator must end up showing the screen image cell for cell.

#include "frontend/terminal/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "emulated_terminal.h"
#include "frontend/terminal/colours.h"
#include "platform/cp437.h"
#include "support/vga_palette.h"

namespace kavra::terminal {
namespace {

using kavra::testing::EmulatedColour;
using kavra::testing::EmulatedTerminal;

// Characters and attributes take all 256 byte values, so blanks, blinking cells and equal
// foreground and background turn up. Palette values stay within 0 to 63, because ExpectedColours
// uses them to index its colour tables.
ScreenImage random_image(std::mt19937& random) {
  ScreenImage image;
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> colour_value(0, 63);
  for (Cell& cell : image.cells) {
    cell.character = static_cast<std::uint8_t>(byte(random));
    cell.attribute = static_cast<std::uint8_t>(byte(random));
  }
  for (auto& value : image.palette) value = static_cast<std::uint8_t>(colour_value(random));
  return image;
}

// Changes a few cells, sometimes a palette entry: what a program does between frames.
void change_some(ScreenImage& image, std::mt19937& random) {
  // The count may be 0 and the same cell may be drawn twice, so a step can leave the image as it
  // was; the check must hold for that too.
  std::uniform_int_distribution<int> count(0, 60);
  std::uniform_int_distribution<std::size_t> cell(0, TextScreen::kCells - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = count(random); i > 0; --i) {
    Cell& changed = image.cells[cell(random)];
    // The low bit serves as a coin toss: a picked cell may change its character, its attribute,
    // both or neither.
    if (byte(random) & 1) changed.character = static_cast<std::uint8_t>(byte(random));
    if (byte(random) & 1) changed.attribute = static_cast<std::uint8_t>(byte(random));
  }
  // 40 of 256 values pass, so about one step in six changes the palette. That alters the look of
  // cells whose own bytes stayed the same, and a renderer comparing only characters and attributes
  // would leave them stale.
  if (byte(random) < 40)
    image.palette[static_cast<std::size_t>(byte(random) % 16)] =
        static_cast<std::uint8_t>(byte(random) % 64);
}

// Drops the `indexed` flag, so a caller that cares whether the colour came as RGB or as an index
// must check that itself.
Rgb emulated_rgb(const EmulatedColour& colour) {
  return Rgb{colour.red, colour.green, colour.blue};
}

// The colours a terminal should show for the 16 palette entries, from the typed tables: RGB
// in truecolour, the nearest palette index in 256 colours, the nearest ANSI colour in 16;
// in 8 the same, bold making the bright foregrounds and backgrounds losing their brightness.
struct ExpectedColours {
  // The tables are worked out once from the image's palette, so a fresh object is needed after the
  // palette changes. Each RGB value is packed with red highest: 0xAA5500 splits into 0xAA, 0x55
  // and 0.
  ExpectedColours(const ScreenImage& image, ColourMode mode) : mode(mode) {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint32_t value = kavra::testing::kColourValueRgb[image.palette[i]];
      rgb[i] = Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value)};
      index[i] = mode == ColourMode::k256 ? kavra::testing::kColourValueXtermIndex[image.palette[i]]
                                          : kavra::testing::kColourValueAnsiIndex[image.palette[i]];
    }
  }
  // The kind of colour counts as well as its value: an indexed colour fails in truecolour mode
  // even if it looks the same, and a direct RGB colour fails in the other modes.
  bool matches(const EmulatedColour& shown, std::size_t entry, bool foreground) const {
    if (mode == ColourMode::kTrueColour) return !shown.indexed && emulated_rgb(shown) == rgb[entry];
    // With 8 colours a background entry of index 12 is expected as 4, while a foreground keeps 12,
    // which the emulator reports only when it shows bold as bright.
    const int wanted = mode == ColourMode::k8 && !foreground ? index[entry] % 8 : index[entry];
    return shown.indexed && shown.index == wanted;
  }
  ColourMode mode;
  std::array<Rgb, 16> rgb{};
  std::array<int, 16> index{};
};

// Compares through the renderer's own top row and left column, so the emulator must have the size
// the renderer was given. A mismatch is a non-fatal failure, so callers in a loop look at
// HasFailure() themselves.
void expect_shows(const EmulatedTerminal& terminal, const Renderer& renderer,
                  const ScreenImage& image, bool blink_visible) {
  const ExpectedColours expected(image, renderer.mode());
  for (int row = 1; row <= ScreenImage::kRows; ++row) {
    for (int column = 1; column <= ScreenImage::kColumns; ++column) {
      const Cell cell = image.at(row, column);
      const auto shown =
          terminal.cell(renderer.top_row() + row - 1, renderer.left_column() + column - 1);
      // In the hidden half of the blink only the glyph disappears; the background is still
      // compared.
      const bool hidden = cell.blinks() && !blink_visible;
      char32_t glyph = cp437_to_unicode(cell.character);
      if (hidden || cell.character == 0 || cell.character == 255) glyph = U' ';
      const bool background_right = expected.matches(shown.background, cell.background(), false);
      // A blank's foreground cannot be seen.
      const bool foreground_right =
          glyph == U' ' || expected.matches(shown.foreground, cell.foreground(), true);
      if (shown.glyph != glyph || !background_right || !foreground_right) {
        ADD_FAILURE() << "row " << row << " column " << column << ": character "
                      << int{cell.character} << " attribute " << int{cell.attribute}
                      << " shows glyph " << static_cast<std::uint32_t>(shown.glyph)
                      << (background_right ? "" : ", wrong background")
                      << (foreground_right ? "" : ", wrong foreground");
        // One wrong cell is enough: a frame gone astray could otherwise report up to 2000.
        return;
      }
    }
  }
}

// `name` becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct RenderCase {
  const char* name;
  ColourMode mode;
  int rows;
  int columns;
};

class RendererAgainstEmulator : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RendererAgainstEmulator, FullAndChainedPartialFramesShowTheImage) {
  const RenderCase& c = GetParam();
  // A fixed seed repeats the same images on each run with the same standard library, so a failing
  // step can be reproduced.
  std::mt19937 random(20240611);
  EmulatedTerminal terminal(c.rows, c.columns);
  terminal.show_bold_as_bright();
  terminal.feed("\x1b[?7l");  // as the front-end sets it
  Renderer renderer(c.mode);
  renderer.resize(c.rows, c.columns);

  ScreenImage image = random_image(random);
  terminal.feed(renderer.frame(image, true));
  expect_shows(terminal, renderer, image, true);
  // expect_shows() cannot end this test, and every later frame builds on this one, so going on
  // would only repeat the first error.
  if (HasFailure()) return;

  bool blink_visible = true;
  for (int step = 0; step < 60; ++step) {
    change_some(image, random);
    // The phase flips at steps 3, 10, 17 and so on, together with cell changes, so partial frames
    // are checked in both phases and across the switch.
    if (step % 7 == 3) blink_visible = !blink_visible;
    const std::string frame = renderer.frame(image, blink_visible);
    terminal.feed(frame);
    expect_shows(terminal, renderer, image, blink_visible);
    if (HasFailure()) return;
  }
  // Nothing changed: nothing is written.
  EXPECT_EQ(renderer.frame(image, blink_visible), "");
}

TEST_P(RendererAgainstEmulator, MarginsAroundTheScreenAreBlack) {
  const RenderCase& c = GetParam();
  EmulatedTerminal terminal(c.rows, c.columns);
  Renderer renderer(c.mode);
  renderer.resize(c.rows, c.columns);
  std::mt19937 random(7);
  terminal.feed(renderer.frame(random_image(random), true));
  for (int row = 1; row <= c.rows; ++row) {
    for (int column = 1; column <= c.columns; ++column) {
      // Only the centred cases have cells outside this 25 by 80 area.
      const bool inside = row >= renderer.top_row() && row < renderer.top_row() + 25 &&
                          column >= renderer.left_column() && column < renderer.left_column() + 80;
      if (inside) continue;
      const auto shown = terminal.cell(row, column);
      ASSERT_EQ(shown.glyph, U' ') << "row " << row << " column " << column;
      // Black is entry 16, the first of the colour cube, as nearest_256_colour() gives it; the 16
      // and 8 colour modes have only entry 0 for it.
      if (c.mode == ColourMode::k256) {
        ASSERT_EQ(shown.background.index, 16) << "row " << row << " column " << column;
      } else if (c.mode != ColourMode::kTrueColour) {
        ASSERT_TRUE(shown.background.indexed);
        ASSERT_EQ(shown.background.index, 0) << "row " << row << " column " << column;
      } else {
        ASSERT_EQ(emulated_rgb(shown.background), (Rgb{0, 0, 0}));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RendererAgainstEmulator,
    ::testing::Values(RenderCase{"truecolour_exact", ColourMode::kTrueColour, 25, 80},
                      RenderCase{"colours256_exact", ColourMode::k256, 25, 80},
                      RenderCase{"truecolour_centred", ColourMode::kTrueColour, 31, 101},
                      RenderCase{"colours256_centred", ColourMode::k256, 40, 132},
                      RenderCase{"colours16_exact", ColourMode::k16, 25, 80},
                      RenderCase{"colours8_centred", ColourMode::k8, 31, 101}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST(Renderer, OnlyChangedCellsAreWrittenAsOneSynchronizedUpdate) {
  Renderer renderer(ColourMode::kTrueColour);
  ScreenImage image;
  // The output is dropped: this call only makes the renderer record the image as shown, so the
  // next frame holds just the difference.
  renderer.frame(image, true);
  image.at(10, 20) = Cell{'A', 0x1E};
  const std::string frame = renderer.frame(image, true);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_TRUE(frame.ends_with("\x1b[?2026l"));
  EXPECT_NE(frame.find("\x1b[10;20H"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
  // The two update marks and the cursor move take 24 bytes, which leaves at most 55 for the
  // colours and the letter.
  EXPECT_LT(frame.size(), 80u);
}

TEST(Renderer, TooSmallTerminalShowsARequestThenRedrawsOnceLargeEnough) {
  // One row short of the 25 the screen needs.
  EmulatedTerminal terminal(24, 80);
  Renderer renderer(ColourMode::kTrueColour);
  renderer.resize(24, 80);
  std::mt19937 random(3);
  const ScreenImage image = random_image(random);
  terminal.feed(renderer.frame(image, true));
  const std::string request = Renderer::enlarge_request(24, 80);
  EXPECT_EQ(terminal.text(1, 1, static_cast<int>(request.size())), kavra::testing::utf32(request));
  EXPECT_EQ(renderer.frame(image, true), "");  // said once, not every frame

  // A blank emulator shows the whole image only if this frame redraws every cell; a partial frame
  // would leave gaps.
  EmulatedTerminal larger(25, 80);
  renderer.resize(25, 80);
  larger.feed(renderer.frame(image, true));
  expect_shows(larger, renderer, image, true);
}

TEST(Renderer, InvalidatedRendererRedrawsEverything) {
  std::mt19937 random(11);
  const ScreenImage image = random_image(random);
  Renderer renderer(ColourMode::k256);
  renderer.frame(image, true);
  // Without this the second frame would be empty, as the image has not changed.
  renderer.invalidate();
  EmulatedTerminal fresh(25, 80);
  fresh.feed(renderer.frame(image, true));
  expect_shows(fresh, renderer, image, true);
}

TEST(Colours, PaletteValuesAndTheirNearest256Colours) {
  EXPECT_EQ(rgb_of_colour_value(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(rgb_of_colour_value(1), (Rgb{0, 0, 0xAA}));
  // Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 in the same order: 20 is 4 +
  // 16, so red gets 0xAA and green 0x55.
  EXPECT_EQ(rgb_of_colour_value(20), (Rgb{0xAA, 0x55, 0}));  // brown
  EXPECT_EQ(rgb_of_colour_value(24), (Rgb{0, 0x55, 0x55}));
  EXPECT_EQ(rgb_of_colour_value(56), (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(rgb_of_colour_value(63), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(nearest_256_colour(Rgb{0xFF, 0xFF, 0xFF}), 231);
  EXPECT_EQ(nearest_256_colour(Rgb{0, 0, 0}), 16);
  // The cube's levels are 0, 95, 135, 175, 215 and 255; 0xAA is 170, nearest to 175 at step 3.
  EXPECT_EQ(nearest_256_colour(Rgb{0, 0, 0xAA}), 16 + 3);     // cube blue 175
  EXPECT_EQ(nearest_256_colour(Rgb{0xAA, 0xAA, 0xAA}), 248);  // grey 168
  // Red step 5, green step 1 and blue step 2 give index 204, which checks the order of the three
  // weights.
  EXPECT_EQ(rgb_of_256_colour(16 + 36 * 5 + 6 * 1 + 2), (Rgb{255, 95, 135}));
}

}  // namespace
}  // namespace kavra::terminal
