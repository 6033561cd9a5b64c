/*
 * Draws part of the organ keyboard, lets PaintNaturalKey and PaintSharpKey recolour it, and
 * reports which cells differ from a snapshot taken before. The difference is a string of positions
 * and attributes in row order, so one comparison shows both the cells that had to change and that
 * no others did. A changed character is reported too, because marking a key may alter colours
 * only.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "program/kavra/kavra.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::TestHost;

constexpr std::uint8_t kDrawn = 0x0F;  // 15 on 0

// A stretch of the organ keyboard, columns 6 to 13 (c d e f) and 74 to 77 (b, c and the
// frame's blank), drawn in 15 on 0 as the play screen draws it.
class KeyDisplayTest : public ::testing::Test {
 protected:
  // The current colours go back to 7 on 0 before the snapshot, so a painter that set no colours of
  // its own would not reproduce the drawn 15 on 0. The snapshot comes last; anything printed after
  // it would count as a change.
  KeyDisplayTest() : machine(host, MachineOptions{}) {
    machine.set_colours(15, 0);
    print(15, 6, "█ █ █▌█ ");
    print(16, 6, "█ █ █▌█ ");
    print(17, 6, "█▌█▌█▌█▌");
    print(18, 6, "█▌█▌█▌█▌");
    print(15, 74, "█▌█ ");
    print(16, 74, "█▌█ ");
    machine.set_colours(7, 0);
    drawn = snapshot();
  }

  void print(int row, int column, const char* utf8) {
    machine.move_cursor(row, column);
    machine.print(cp437(utf8));
  }

  std::array<Cell, TextScreen::kCells> snapshot() const {
    std::array<Cell, TextScreen::kCells> cells;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        cells[TextScreen::index_of(row, column)] = machine.screen().stored(row, column);
      }
    }
    return cells;
  }

  // The attribute of each cell that differs from the drawn keyboard, as "row,col=attr".
  std::string changes() const {
    const auto now = snapshot();
    std::string changes;
    // The index runs along the rows from 0 while screen positions start at 1: index 1126 is 14 *
    // 80 + 6, reported as 15,7.
    for (std::size_t i = 0; i < TextScreen::kCells; ++i) {
      if (now[i].character != drawn[i].character) changes += "character changed ";
      if (now[i].attribute != drawn[i].attribute) {
        changes += std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + "=" +
                   std::to_string(now[i].attribute) + " ";
      }
    }
    return changes;
  }

  TestHost host;
  Machine machine;
  std::array<Cell, 25 * 80> drawn;
};

TEST_F(KeyDisplayTest, NaturalKeyRecoloursBothColumnsOnAllFourRows) {
  PaintNaturalKey(machine, 6, 7);
  EXPECT_EQ(changes(), "15,6=7 15,7=7 16,6=7 16,7=7 17,6=7 17,7=7 18,6=7 18,7=7 ");
  EXPECT_EQ(machine.screen().foreground(), 7);
  EXPECT_EQ(machine.screen().background(), 0);
  // The cursor rests just after the last cell painted, column 7 of row 18.
  EXPECT_EQ(machine.cursor_row(), 18);
  EXPECT_EQ(machine.cursor_column(), 8);
}

TEST_F(KeyDisplayTest, SharpKeyRecoloursOnlyTheBlackKeyCells) {
  PaintSharpKey(machine, 6, 6);
  // An attribute is background * 16 + foreground, so 15 on 6 is 6 * 16 + 15 = 111. The black key
  // lies one column right of the column passed in.
  EXPECT_EQ(changes(), "15,7=111 16,7=111 ");
  EXPECT_EQ(machine.screen().foreground(), 15);
  EXPECT_EQ(machine.screen().background(), 6);
}

TEST_F(KeyDisplayTest, SharpOfTheLastKeyIsTheBlankInTheFrame) {
  PaintSharpKey(machine, 76, 6);
  EXPECT_EQ(changes(), "15,77=111 16,77=111 ");
}

TEST_F(KeyDisplayTest, RealArgumentsRoundHalfToEven) {
  PaintNaturalKey(machine, 10.5f, 6.5f);  // column 10, colour 6
  EXPECT_EQ(changes(), "15,10=6 15,11=6 16,10=6 16,11=6 17,10=6 17,11=6 18,10=6 18,11=6 ");
  // Painting column 10 in 15 again undoes the first mark, so the next comparison shows the sharp
  // key alone.
  PaintNaturalKey(machine, 10, 15);
  PaintSharpKey(machine, 7.5f, 6.5f);  // column 8 + 1, background 6
  EXPECT_EQ(changes(), "15,9=111 16,9=111 ");
}

TEST_F(KeyDisplayTest, UnmarkingRestoresTheDrawing) {
  // The natural key at 8 covers columns 8 and 9 and the sharp of 6 covers column 7, so the two
  // marks do not overlap and can be removed in either order.
  PaintNaturalKey(machine, 8, 7);
  PaintSharpKey(machine, 6, 6);
  PaintNaturalKey(machine, 8, 15);
  PaintSharpKey(machine, 6, 0);
  EXPECT_EQ(changes(), "");
  PaintNaturalKey(machine, 12, 15);  // a key that was not marked
  EXPECT_EQ(changes(), "");
  EXPECT_EQ(machine.screen().stored(15, 7).attribute, kDrawn);
}

}  // namespace
}  // namespace kavra
