/*
 * Runs BackDisp on a new machine for each row of two tables and compares the resulting text screen
 * with one drawn from the row's layout runs. The first table holds blocks that are drawn to the
 * end, and also checks the colours and the cursor left behind. The second holds arguments that
 * make the console raise an illegal function call partway, where the lines already printed must
 * remain. A new behaviour is covered by adding a table row, since the two test bodies are the same
 * for every case.
 */
#include "program/backdisp/backdisp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/rounding.h"
#include "program/screen_expectations.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::LayoutRun;

// The height is the number of lines less one, because the rows run from topRow through topRow +
// height: top row 1 with height 23 covers rows 1 to 24. The width is a plain count of characters,
// so column 10 with width 4 covers columns 10 to 13.
struct BlockCase {
  const char* name;
  float topRow, leftCol, height, width, fgColour, bgColour;
  const char* fillText;  // UTF-8
  std::vector<LayoutRun> expected;
  std::pair<int, int> cursor;  // where the last line left it
};

// Reals are rounded where they are used; the line counter keeps its fraction.
const std::vector<BlockCase> kBlockCases = {
    {"welcome background fills rows 1 to 24 without scrolling",
     1,
     1,
     23,
     80,
     0,
     3,
     "╬",
     {{1, 24, 1, 80, "╬", attr(0, 3)}},
     {24, 1}},
    {"height 0 draws one line",
     5,
     10,
     0,
     4,
     14,
     1,
     "#",
     {{5, 5, 10, 13, "#", attr(14, 1)}},
     {5, 14}},
    {"negative height draws nothing", 5, 10, -1, 4, 14, 1, "#", {}, {1, 1}},
    {"fractional top row rounds each line on its own: 1.5 and 2.5 are both row 2",
     1.5,
     3,
     1,
     2,
     2,
     0,
     "x",
     {{2, 2, 3, 4, "x", attr(2, 0)}},
     {2, 5}},
    {"fractional columns, counts and colours round half to even",
     3,
     2.5,
     1,
     3.5,
     2.5,
     3.5,
     "o",
     {{3, 4, 2, 5, "o", attr(2, 4)}},
     {4, 6}},
    {"only the first character of the fill text is used",
     7,
     1,
     1,
     3,
     7,
     0,
     "AB",
     {{7, 8, 1, 3, "A", attr(7, 0)}},
     {8, 4}},
    {"width 0 prints nothing but visits every line start", 10, 20, 2, 0, 1, 2, "#", {}, {12, 20}},
    {"a line ending in column 80 of row 25 does not scroll",
     24,
     41,
     1,
     40,
     15,
     4,
     "=",
     {{24, 25, 41, 80, "=", attr(15, 4)}},
     {24, 1}},
};

TEST(BackDispTest, FillsTheBlockAndLeavesItsColours) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    testing::TestHost host;
    Machine machine(host, MachineOptions{});
    BackDisp(machine, c.topRow, c.leftCol, c.height, c.width, c.fgColour, c.bgColour,
             cp437(c.fillText));

    ExpectedScreen expected;
    for (const LayoutRun& run : c.expected) expected.draw(run);
    EXPECT_TRUE(testing::same_cells(machine.screen(), expected));
    // The block's colours stay current afterwards, even when no line is drawn. They are rounded
    // half to even, so 2.5 on 3.5 leaves 2 on 4.
    EXPECT_EQ(testing::colours(machine.screen()),
              std::make_pair(round_half_even(c.fgColour), round_half_even(c.bgColour)));
    // With a negative height there is no last line to place the cursor, so its position is not
    // compared.
    if (c.height >= 0) {
      EXPECT_EQ(std::make_pair(machine.screen().cursor_row(), machine.screen().cursor_column()),
                c.cursor);
    }
  }
}

// Holds just the arguments that vary; the left column and the colours are fixed in the test body.
struct RejectedCase {
  const char* name;
  float topRow, height, width;
  const char* fillText;
  std::vector<LayoutRun> keptLines;
};

// The console rejects the value; the lines drawn before it stay.
const std::vector<RejectedCase> kRejectedCases = {
    {"empty fill text", 3, 2, 5, "", {}},
    {"negative width", 3, 2, -1, "#", {}},
    {"a line below row 25", 24, 2, 5, "#", {{24, 25, 1, 5, "#", attr(7, 1)}}},
};

TEST(BackDispTest, AnInvalidArgumentEndsTheProgramKeepingEarlierLines) {
  for (const RejectedCase& c : kRejectedCases) {
    SCOPED_TRACE(c.name);
    testing::TestHost host;
    Machine machine(host, MachineOptions{});
    const float leftCol = 1, fgColour = 7, bgColour = 1;
    EXPECT_THROW(BackDisp(machine, c.topRow, leftCol, c.height, c.width, fgColour, bgColour,
                          cp437(c.fillText)),
                 testing::IllegalFunctionCallError);
    // The machine outlives the exception, so its screen can still be inspected. For top row 24 and
    // height 2, rows 24 and 25 are printed and row 26 throws.
    ExpectedScreen expected;
    for (const LayoutRun& run : c.keptLines) expected.draw(run);
    EXPECT_TRUE(testing::same_cells(machine.screen(), expected));
  }
}

}  // namespace
}  // namespace kavra
