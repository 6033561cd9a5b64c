/*
 * Compares the screen TxtButtn leaves on a test machine with a hand-drawn picture of it. Drawn
 * holds both sides, which start as the same field of dots: draw() changes the machine, picture()
 * changes the expectation, and same_cells compares them. The PanelCase table covers styles, frame
 * sets and small heights; the later tests cover equal bevel colours, styles outside the range,
 * unknown frame text and the cells that styles 0 and 1 share.
 */
#include "program/txtbuttn/txtbuttn.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "program/screen_expectations.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::attr;
using testing::ExpectedScreen;

// Every panel below is drawn over rows 1 to 12 of dots in 7 on 0, so undrawn cells and
// shadows show. The pictures start at row 2, column 2: one cell left of a style-1 margin.
constexpr int kPictureTop = 2;
constexpr int kPictureLeft = 2;
// Must equal what Drawn's constructor prints in the machine's starting colours, or untouched cells
// would not match.
constexpr Cell kDot{'.', 0x07};

// Face 1, top-left colour 15, bottom-right colour 8; styles 2 and 4 add their own.
const std::map<char, std::uint8_t> kLegend = {
    {'L', attr(15, 1)}, {'D', attr(8, 1)}, {'l', attr(15, 2)},
    {'d', attr(8, 2)},  {'G', attr(8, 6)}, {'S', attr(8, 0)},
};

// Tests make a new one for each panel, so neither cells nor colours carry over. host is declared
// first because machine is constructed from it.
struct Drawn {
  testing::TestHost host;
  Machine machine{host, MachineOptions{}};
  ExpectedScreen expected{Cell{' ', 0x07}};

  Drawn() {
    for (int row = 1; row <= 12; ++row) {
      machine.move_cursor(row, 1);
      machine.print(std::string(80, '.'), false);
      for (int column = 1; column <= 80; ++column) expected.at(row, column) = kDot;
    }
  }
  // The default face and bevel colours are those kLegend is built from, so a test that passes
  // others needs keys to match. The frame is written here as Unicode text and converted by cp437
  // before TxtButtn gets it.
  void draw(float topRow, float leftCol, float height, float width, const std::string& frame,
            float style, float face = 1, float topLeft = 15, float bottomRight = 8) {
    TxtButtn(machine, topRow, leftCol, height, width, face, topLeft, bottomRight, cp437(frame),
             style);
  }
};

// The same position in glyphs and keys gives a cell's character and, through kLegend, its colours.
// In style 0 the row "..┌────┐...." with keys "..LLLLLD...." puts ┌ at column 4 in 15 on 1 and ┐
// at column 9 in 8 on 1. A dot with key S keeps its character but takes the shadow's colours.
struct PanelCase {
  const char* name;
  float style, height;
  const char* frame;
  std::vector<std::string> glyphs, keys;
  // Foreground and background in force after the call. Style 2 ends in its shadow's {8, 6}; styles
  // 3 and 5 at height 1 have no interior row and end in {15, 1}.
  std::pair<int, int> coloursLeft;
};

// Top row 3, left column 4, width 6: frame columns 4 to 9 (style 4: 5 to 9).
const std::vector<PanelCase> kPanelCases = {
    {"style 0, bevel A",
     0,
     3,
     "│",
     {"............", "..┌────┐....", "..│    │....", "..│    │....", "..└────┘...."},
     {"............", "..LLLLLD....", "..LLLLLD....", "..LLLLLD....", "..LDDDDD...."},
     {8, 1}},
    {"style 1 adds margin cells at columns 3 and 10",
     1,
     3,
     "│",
     {"............", ".~┌────┐~...", ".~│    │~...", ".~│    │~...", ".~└────┘~..."},
     {"............", ".LLLLLLDD...", ".LLLLLLDD...", ".LLLLLLDD...", ".LLDDDDDD..."},
     {8, 1}},
    {"style 2 keeps the interior and casts a light-shade shadow",
     2,
     3,
     "│",
     {"............", "..┌────┐....", "..│....│░░..", "..│....│░░..", "..└────┘░░..",
      "....░░░░░░.."},
     {"............", "..LLLLLD....", "..l....dGG..", "..l....dGG..", "..ldddddGG..",
      "....GGGGGG.."},
     {8, 6}},
    {"style 3, bevel B, keeps the interior",
     3,
     3,
     "│",
     {"............", "..┌────┐....", "..│....│....", "..│....│....", "..└────┘...."},
     {"............", "..LLLLLL....", "..L....D....", "..L....D....", "..DDDDDD...."},
     {8, 1}},
    {"style 4, inset frame whose shadow recolours what lies under it",
     4,
     3,
     "│",
     {"............", "..~┌───┐~...", "..~│   │~...", "..~│   │~...", "..~└───┘~...",
      "............"},
     {"............", "..LLLLLDD...", "..LLLLLDDSS.", "..LLLLLDDSS.", "..LLDDDDDSS.",
      "....SSSSSSS."},
     {8, 0}},
    {"style 5, bevel B with a blank interior",
     5,
     3,
     "│",
     {"............", "..┌────┐....", "..│    │....", "..│    │....", "..└────┘...."},
     {"............", "..LLLLLL....", "..LLLLLD....", "..LLLLLD....", "..DDDDDD...."},
     {8, 1}},
    {"double-line frame set",
     0,
     2,
     "║",
     {"............", "..╔════╗....", "..║    ║....", "..╚════╝...."},
     {"............", "..LLLLLD....", "..LLLLLD....", "..LDDDDD...."},
     {8, 1}},
    {"block frame set splits the two meeting corners",
     0,
     2,
     "█",
     {"............", "..█▀▀▀▀▄....", "..█    █....", "..▀▄▄▄▄█...."},
     {"............", "..LLLLLD....", "..LLLLLD....", "..LDDDDD...."},
     {8, 1}},
    {"block frame set in style 4 splits the corners at columns 5 and 9",
     4,
     2,
     "█",
     {"............", "..~█▀▀▀▄~...", "..~█   █~...", "..~▀▄▄▄█~...", "............"},
     {"............", "..LLLLLDD...", "..LLLLLDDSS.", "..LLDDDDDSS.", "....SSSSSSS."},
     {8, 1}},
    {"character 255 draws a borderless panel",
     0,
     2,
     "\u00A0",
     {"............", "..      ....", "..      ....", "..      ...."},
     {"............", "..LLLLLD....", "..LLLLLD....", "..LDDDDD...."},
     {8, 1}},
    {"height 0 draws the bottom line over the top line",
     0,
     0,
     "│",
     {"............", "..└────┘....", "............"},
     {"............", "..LDDDDD....", "............"},
     {8, 1}},
    {"height 1 in style 3 draws the bottom line in the top-left colour",
     3,
     1,
     "│",
     {"............", "..┌────┐....", "..└────┘....", "............"},
     {"............", "..LLLLLL....", "..LLLLLL....", "............"},
     {15, 1}},
    {"height 1 in style 5 leaves the top-left colour",
     5,
     1,
     "│",
     {"............", "..┌────┐....", "..└────┘....", "............"},
     {"............", "..LLLLLL....", "..LLLLLL....", "............"},
     {15, 1}},
};

TEST(TxtButtnTest, DrawsEachStyleAndFrameSetAndLeavesItsColours) {
  for (const PanelCase& c : kPanelCases) {
    SCOPED_TRACE(c.name);
    Drawn panel;
    // Height is the distance between the top and bottom lines, but width counts columns: height 3
    // from row 3 puts the bottom line on row 6, and width 6 from column 4 ends at column 9.
    panel.draw(3, 4, c.height, 6, c.frame, c.style);
    panel.expected.picture(kPictureTop, kPictureLeft, c.glyphs, c.keys, kLegend);
    EXPECT_TRUE(testing::same_cells(panel.machine.screen(), panel.expected));
    EXPECT_EQ(testing::colours(panel.machine.screen()), c.coloursLeft);
  }
}

// With colours 15 and 8 the top right and bottom left corners become ▄ and ▀, so both colours meet
// in one cell. Equal colours leave nothing to split.
TEST(TxtButtnTest, BlockFrameWithEqualColoursKeepsFullBlockCorners) {
  Drawn panel;
  panel.draw(3, 4, 2, 6, "█", 0, 1, 15, 15);
  // This picture has no row of dots above the panel, so it starts at the top line, row 3; height 2
  // ends it at row 5.
  panel.expected.picture(3, kPictureLeft, {"..█▀▀▀▀█....", "..█    █....", "..█▄▄▄▄█...."},
                         {"..LLLLLL....", "..LLLLLL....", "..LLLLLL...."}, kLegend);
  EXPECT_TRUE(testing::same_cells(panel.machine.screen(), panel.expected));
}

TEST(TxtButtnTest, StyleOutsideZeroToFiveDrawsNothingAndKeepsTheColours) {
  // 0.5 shows that a fraction is not cut down to style 0.
  for (const float style : {6.0f, -1.0f, 0.5f}) {
    SCOPED_TRACE(style);
    Drawn panel;
    // These differ from the starting 7 on 0 and from the panel's own colours, so a colour change
    // made before the style is rejected would show.
    panel.machine.set_colours(2, 3);
    panel.draw(3, 4, 3, 6, "│", style);
    EXPECT_TRUE(testing::same_cells(panel.machine.screen(), panel.expected));
    EXPECT_EQ(testing::colours(panel.machine.screen()), std::make_pair(2, 3));
  }
}

TEST(TxtButtnTest, UnknownFrameTextEndsTheProgramBeforeAnyCellIsWritten) {
  for (const float style : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
    SCOPED_TRACE(style);
    Drawn panel;
    EXPECT_THROW(panel.draw(3, 4, 3, 6, "x", style), testing::IllegalFunctionCallError);
    EXPECT_TRUE(testing::same_cells(panel.machine.screen(), panel.expected));
  }
}

TEST(TxtButtnTest, StylesZeroAndOneShareTheirFrameCells) {
  Drawn zero, one;
  zero.draw(3, 4, 3, 6, "║", 0);
  one.draw(3, 4, 3, 6, "║", 1);
  for (int row = 3; row <= 6; ++row) {
    // Columns 3 and 10 are left out: style 1 writes margin cells there, while style 0 leaves the
    // dots.
    for (int column = 4; column <= 9; ++column) {
      EXPECT_EQ(zero.machine.screen().stored(row, column), one.machine.screen().stored(row, column))
          << "row " << row << " column " << column;
    }
  }
}

}  // namespace
}  // namespace kavra
