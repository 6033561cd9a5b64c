/*
 * Checks a character screen of 25 rows by 80 columns, counted from 1: where printed text lands,
 * what control codes do, which attribute a cell gets and which arguments are refused. One fixture
 * owns a screen whose error report throws, and the parameterised fixtures derive from it, so each
 * case starts with a new screen. The tests place the cursor, print, and then compare stored cells,
 * the reported cursor or the version number. Stored cells hold what was printed, while shown and
 * read-back attributes also take in the pointer overlay.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_host.h"

namespace kavra {
namespace {

using testing::IllegalFunctionCallError;

class TextScreenTest : public ::testing::Test {
 protected:
  // Prints `text` starting at row, column.
  void print_at(int row, int column, std::string_view text, bool line_end = false) {
    // Placing the cursor first also drops a wrap left pending by an earlier print, which would
    // otherwise push this text to the next row.
    screen.move_cursor(row, column);
    screen.print(text, line_end);
  }
  // Reads the stored cells, so a pointer on the row does not affect the result. A cell with code 0
  // comes back as a NUL character, not as a space.
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      text += static_cast<char>(screen.stored(row, column).character);
    }
    return text;
  }
  // After a print that ends in column 80 this already gives column 1 of the row the text will wrap
  // to, so the pair alone does not tell a pending wrap from a finished one.
  std::pair<int, int> cursor() const { return {screen.cursor_row(), screen.cursor_column()}; }

  // Must stay declared before the screen, because members are built in declaration order and the
  // screen's constructor takes this report. Throwing makes a refused argument visible to
  // EXPECT_THROW.
  ErrorReport errors{[](std::string_view message) { throw IllegalFunctionCallError(message); }};
  TextScreen screen{errors};
};

// ----- Printing: placement, wrap, pending cursor, scroll -----

struct PrintCase {
  // Becomes part of the GoogleTest name, so it must be unique within the suite and use only
  // letters, digits and underscores.
  const char* name;
  int row, column;  // where the print starts
  int length;       // text: "F" then "x"s
  bool line_end;
  int first_row, first_column;    // where the "F" ends up, after any scrolling
  int cursor_row, cursor_column;  // as reported afterwards
  int scrolls;
};

class PrintRulesTest : public TextScreenTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintRulesTest, PlacesTextAndCursor) {
  const PrintCase& c = GetParam();
  // A marker whose row shows how often rows 1-24 scrolled.
  print_at(12, 40, "M");
  // The length counts the "F", so it must be at least 1; 0 would turn into a huge unsigned count
  // of "x"s.
  print_at(c.row, c.column, "F" + std::string(static_cast<std::size_t>(c.length - 1), 'x'),
           c.line_end);

  EXPECT_EQ(screen.stored(c.first_row, c.first_column).character, 'F');
  EXPECT_EQ(cursor(), std::make_pair(c.cursor_row, c.cursor_column));
  // One scroll carries the marker from row 12 to row 11, so a missing or an extra scroll leaves
  // another character in this cell.
  EXPECT_EQ(screen.stored(12 - c.scrolls, 40).character, 'M');
}

// Text too long for the rest of its row moves down whole: 10 characters from column 71 end exactly
// in column 80, but from column 72 they would need column 81 and so start in column 1 of the next
// row. Text longer than a row is split: 100 characters from column 1 fill 80 columns and put 20 on
// the next row, leaving the cursor in column 21. From row 25 the text goes on in row 24, after one
// scroll of rows 1 to 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintRulesTest,
    ::testing::Values(
        PrintCase{"FitsUpToColumn80AndLeavesCursorPending", 1, 71, 10, false, 1, 71, 2, 1, 0},
        PrintCase{"TooLongForTheRestOfTheLineStartsOnNextLine", 1, 72, 10, false, 2, 1, 2, 11, 0},
        PrintCase{"LongTextFromColumn1WrapsWithoutLeadingLineEnd", 1, 1, 100, false, 1, 1, 2, 21,
                  0},
        PrintCase{"LineEndAfterFullRowFeedsOnlyOnce", 1, 1, 80, true, 1, 1, 2, 1, 0},
        PrintCase{"LineEndOnRow23MovesToRow24", 23, 1, 1, true, 23, 1, 24, 1, 0},
        PrintCase{"LineEndOnRow24Scrolls", 24, 5, 2, true, 23, 5, 24, 1, 1},
        PrintCase{"TooLongOnRow24ScrollsFirst", 24, 75, 10, false, 24, 1, 24, 11, 1},
        PrintCase{"WrapOnRow24Scrolls", 24, 1, 100, false, 23, 1, 24, 21, 1},
        PrintCase{"FullRow25DoesNotScroll", 25, 1, 80, false, 25, 1, 24, 1, 0},
        PrintCase{"LineEndOnRow25ScrollsRows1To24", 25, 1, 3, true, 25, 1, 24, 1, 1},
        PrintCase{"WrapFromRow25ContinuesOnRow24", 25, 1, 100, false, 25, 1, 24, 21, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The line end on row 24 moves "bottom" up to row 23 and pushes "top" off the screen, while the
// full row 25 takes no part.
TEST_F(TextScreenTest, RowTwentyFiveStaysWhenRowsScroll) {
  print_at(25, 1, std::string(80, 's'));
  print_at(1, 1, "top");
  print_at(24, 1, "bottom", true);
  EXPECT_EQ(row_text(25), std::string(80, 's'));
  EXPECT_EQ(row_text(23).substr(0, 6), "bottom");
  EXPECT_EQ(row_text(1).substr(0, 3), "   ");
}

TEST_F(TextScreenTest, ScrolledInRowTakesTheCurrentColours) {
  screen.set_colours(14, 1);
  print_at(24, 1, "x", true);
  // The attribute is background times 16 plus foreground: 1 * 16 + 14 = 0x1E. Both ends of the row
  // are checked because the new row is coloured over its full width.
  EXPECT_EQ(screen.stored(24, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.stored(24, 80), (Cell{' ', 0x1E}));
}

// Filling column 80 does not wrap by itself; the next character does, and so "b" lands in column 1
// of row 4.
TEST_F(TextScreenTest, CharacterAfterPendingCursorWrapsToNextRow) {
  print_at(3, 80, "a");
  screen.print("b", false);
  EXPECT_EQ(screen.stored(3, 80).character, 'a');
  EXPECT_EQ(screen.stored(4, 1).character, 'b');
  EXPECT_EQ(cursor(), std::make_pair(4, 2));
}

TEST_F(TextScreenTest, MoveCursorCancelsPendingAndOmittedPartStays) {
  print_at(5, 80, "a");
  // With both parts omitted the call still has an effect: the reported position returns from the
  // start of row 6 to column 80 of row 5, where the "a" was written.
  screen.move_cursor(std::nullopt, std::nullopt);
  EXPECT_EQ(cursor(), std::make_pair(5, 80));
  screen.move_cursor(7, std::nullopt);
  EXPECT_EQ(cursor(), std::make_pair(7, 80));
  screen.move_cursor(std::nullopt, 3);
  EXPECT_EQ(cursor(), std::make_pair(7, 3));
}

TEST_F(TextScreenTest, EmptyPrintChangesNothingButItsLineEndCompletesPendingWrap) {
  print_at(5, 80, "a");
  const auto version = screen.version();
  screen.print("", false);
  // An empty print must leave the pending wrap alone as well as the cells, which the "b" below
  // proves by landing on row 6.
  EXPECT_EQ(screen.version(), version);
  screen.print("b", false);  // still pending: wraps
  EXPECT_EQ(screen.stored(6, 1).character, 'b');

  print_at(8, 80, "a");
  // The line end uses up the pending wrap instead of adding a second feed, so the cursor stops on
  // row 9 and not on row 10.
  screen.print("", true);
  EXPECT_EQ(cursor(), std::make_pair(9, 1));
}

// ----- Control codes -----

struct ControlCase {
  const char* name;
  int row, column;
  std::string text;
  int cursor_row, cursor_column;
};

class ControlCodeTest : public TextScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCodeTest, MovesCursor) {
  const ControlCase& c = GetParam();
  print_at(c.row, c.column, c.text);
  EXPECT_EQ(cursor(), std::make_pair(c.cursor_row, c.cursor_column));
}

// Tab stops lie 8 columns apart at 1, 9, 17 and so on up to 73. From column 75 the next stop would
// be 81, so the tab fills the row and the cursor is reported at the start of row 5. The four arrow
// codes stop at the screen edges and neither wrap nor scroll.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCodeTest,
    ::testing::Values(
        ControlCase{"BeepStays", 4, 6, "\a", 4, 6}, ControlCase{"TabFromColumn1", 4, 1, "\t", 4, 9},
        ControlCase{"TabFromTabStopGoesToNext", 4, 9, "\t", 4, 17},
        ControlCase{"TabFromMidField", 4, 12, "\t", 4, 17},
        ControlCase{"TabInLastFieldLeavesCursorPending", 4, 75, "\t", 5, 1},
        ControlCase{"LineFeed", 4, 6, "\n", 5, 1}, ControlCase{"CarriageReturn", 4, 6, "\r", 5, 1},
        ControlCase{"Home", 4, 6, "\v", 1, 1}, ControlCase{"FormFeedClears", 4, 6, "\f", 1, 1},
        ControlCase{"Right", 4, 6, "\x1c", 4, 7},
        ControlCase{"RightStopsAtColumn80", 4, 80, "\x1c", 4, 80},
        ControlCase{"Left", 4, 6, "\x1d", 4, 5},
        ControlCase{"LeftStopsAtColumn1", 4, 1, "\x1d", 4, 1},
        ControlCase{"Up", 4, 6, "\x1e", 3, 6}, ControlCase{"UpStopsAtRow1", 1, 6, "\x1e", 1, 6},
        ControlCase{"Down", 4, 6, "\x1f", 5, 6},
        ControlCase{"DownStopsAtRow25", 25, 6, "\x1f", 25, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextScreenTest, ControlsDoNotWriteCellsButCountBeeps) {
  // The moves go right, left, up and down again, so the cursor visits rows 3 and 4 only, the two
  // rows checked for stray writes.
  print_at(4, 6, std::string("\a\a\x1c\x1d\x1e\x1f", 6));
  EXPECT_EQ(row_text(3), std::string(80, ' '));
  EXPECT_EQ(row_text(4), std::string(80, ' '));
  EXPECT_EQ(screen.beeps(), 2u);
}

TEST_F(TextScreenTest, TabWritesSpacesInCurrentColours) {
  print_at(2, 1, "abcdefghij");
  screen.set_colours(2, 5);
  print_at(2, 3, "\t");
  // From column 3 the tab fills up to the stop at column 9, which is six spaces in 5 * 16 + 2 =
  // 0x52. The stop itself is not overwritten, so the "i" stays.
  for (int column = 3; column <= 8; ++column)
    EXPECT_EQ(screen.stored(2, column), (Cell{' ', 0x52}));
  EXPECT_EQ(screen.stored(2, 9).character, 'i');
}

TEST_F(TextScreenTest, OtherCodesShowTheirGlyphs) {
  // The explicit length is needed because the text begins with a zero byte, which would otherwise
  // end it at once.
  const std::string glyphs("\x00\x01\x08\x1b\x7f\xff", 6);
  print_at(2, 1, glyphs);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // The cast keeps 0xFF at 255 where char is signed; without it the comparison would be with -1.
    EXPECT_EQ(screen.stored(2, static_cast<int>(i) + 1).character,
              static_cast<std::uint8_t>(glyphs[i]));
  }
  EXPECT_EQ(cursor(), std::make_pair(2, 7));
}

// ----- Clear, reset, colours, palette -----

TEST_F(TextScreenTest, ClearBlanksRows1To24InCurrentColoursAndKeepsRow25) {
  print_at(1, 1, "first");
  print_at(24, 1, "last");
  print_at(25, 1, "status");
  // Set after the prints, so that a cell missed by the clear would still carry its earlier
  // attribute instead of 2 * 16 + 1 = 0x21.
  screen.set_colours(1, 2);
  screen.clear();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(screen.stored(row, 1), (Cell{' ', 0x21})) << row;
    EXPECT_EQ(screen.stored(row, 80), (Cell{' ', 0x21})) << row;
  }
  EXPECT_EQ(row_text(25).substr(0, 6), "status");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(TextScreenTest, ResetModeBlanksAllRowsAndRestoresDefaults) {
  screen.set_colours(20, 9);
  screen.set_palette(3, 40);
  print_at(25, 70, "status");
  // Unlike clear(), this also blanks row 25 and ignores the current colours: blanks get 0x07,
  // which is 7 on 0, although 20 on 9 was set.
  screen.reset_mode();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(screen.stored(25, 70), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.palette(), TextScreen::kDefaultPalette);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

// The low four bits hold the foreground modulo 16, bits 4 to 6 the background modulo 8, and bit 7
// is set for foregrounds from 16 up. So 20 on 1 gives 0x80 + 0x10 + 4 = 0x94, and 6 on 13 gives 5
// * 16 + 6 = 0x56.
struct ColourCase {
  int foreground, background;
  std::uint8_t attribute;
};

class ColourTest : public TextScreenTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, PrintsWithAttribute) {
  const ColourCase& c = GetParam();
  screen.set_colours(c.foreground, c.background);
  print_at(1, 1, "x");
  EXPECT_EQ(screen.stored(1, 1).attribute, c.attribute);
  // The third argument selects what is read: 1 gives the attribute, 0 the character.
  EXPECT_EQ(screen.read_back(1, 1, 1), c.attribute);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourTest,
                         ::testing::Values(ColourCase{7, 0, 0x07}, ColourCase{15, 7, 0x7F},
                                           ColourCase{0, 3, 0x30}, ColourCase{16, 0, 0x80},
                                           ColourCase{20, 1, 0x94}, ColourCase{31, 15, 0xFF},
                                           ColourCase{12, 8, 0x0C}, ColourCase{6, 13, 0x56}));

TEST_F(TextScreenTest, OmittedColourStays) {
  screen.set_colours(3, 4);
  screen.set_colours(std::nullopt, 6);
  EXPECT_EQ(screen.foreground(), 3);
  screen.set_colours(9, std::nullopt);
  EXPECT_EQ(screen.background(), 6);
}

TEST_F(TextScreenTest, PaletteEntryTakesColourValueAndShows) {
  const auto version = screen.version();
  screen.set_palette(4, 63);
  screen.set_palette(15, 0);
  EXPECT_EQ(screen.palette()[4], 63);
  EXPECT_EQ(screen.palette()[15], 0);
  EXPECT_EQ(screen.palette()[5], TextScreen::kDefaultPalette[5]);
  EXPECT_GT(screen.version(), version);
}

// ----- Out-of-range values -----

struct BadCall {
  const char* name;
  std::function<void(TextScreen&)> call;
};

class OutOfRangeTest : public TextScreenTest, public ::testing::WithParamInterface<BadCall> {};

// Both arguments must be checked before either is stored. For 1 on 16 the foreground is valid, yet
// it has to stay 5, and a move to row 1, column 81 must leave the row at 3.
TEST_P(OutOfRangeTest, EndsWithIllegalFunctionCallAndChangesNothing) {
  screen.set_colours(5, 2);
  screen.move_cursor(3, 4);
  EXPECT_THROW(GetParam().call(screen), IllegalFunctionCallError);
  EXPECT_EQ(screen.foreground(), 5);
  EXPECT_EQ(screen.background(), 2);
  EXPECT_EQ(cursor(), std::make_pair(3, 4));
  EXPECT_EQ(screen.palette(), TextScreen::kDefaultPalette);
}

// The cases step just outside each limit: foreground 0 to 31, background and palette entry 0 to
// 15, colour value 0 to 63, row 1 to 25, column 1 to 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfRangeTest,
    ::testing::Values(
        BadCall{"ForegroundAbove31", [](TextScreen& s) { s.set_colours(32, 0); }},
        BadCall{"ForegroundNegative", [](TextScreen& s) { s.set_colours(-1, std::nullopt); }},
        BadCall{"BackgroundAbove15", [](TextScreen& s) { s.set_colours(1, 16); }},
        BadCall{"BackgroundNegative", [](TextScreen& s) { s.set_colours(std::nullopt, -1); }},
        BadCall{"PaletteEntryAbove15", [](TextScreen& s) { s.set_palette(16, 0); }},
        BadCall{"PaletteEntryNegative", [](TextScreen& s) { s.set_palette(-1, 0); }},
        BadCall{"ColourValueAbove63", [](TextScreen& s) { s.set_palette(0, 64); }},
        BadCall{"ColourValueNegative", [](TextScreen& s) { s.set_palette(0, -1); }},
        BadCall{"CursorRow0", [](TextScreen& s) { s.move_cursor(0, 1); }},
        BadCall{"CursorRow26", [](TextScreen& s) { s.move_cursor(26, std::nullopt); }},
        BadCall{"CursorColumn0", [](TextScreen& s) { s.move_cursor(std::nullopt, 0); }},
        BadCall{"CursorColumn81", [](TextScreen& s) { s.move_cursor(1, 81); }},
        BadCall{"ReadBackRow0", [](TextScreen& s) { s.read_back(0, 1, 0); }},
        BadCall{"ReadBackRow26", [](TextScreen& s) { s.read_back(26, 1, 1); }},
        BadCall{"ReadBackColumn0", [](TextScreen& s) { s.read_back(1, 0, 0); }},
        BadCall{"ReadBackColumn81", [](TextScreen& s) { s.read_back(1, 81, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- Read back and the pointer overlay -----

TEST_F(TextScreenTest, ReadBackGivesCharacterWithZeroAsSpace) {
  print_at(2, 1, std::string("A\0\xCE", 3));
  EXPECT_EQ(screen.read_back(2, 1, 0), 'A');
  // Only the value read back is turned into a space; the stored cell keeps code 0, as the last
  // check shows.
  EXPECT_EQ(screen.read_back(2, 2, 0), 32);
  EXPECT_EQ(screen.read_back(2, 3, 0), 0xCE);
  EXPECT_EQ(screen.stored(2, 2).character, 0);
}

TEST_F(TextScreenTest, PointerChangesShownAndReadBackAttributeOnly) {
  // The lit lights of the play screen: red 12 on 0 and green 10 on 0.
  screen.set_colours(12, 0);
  print_at(13, 76, "\x16");
  screen.set_colours(10, 0);
  print_at(13, 74, "\x16");

  screen.set_pointer(CellPosition{13, 76});
  // The pointer inverts the low seven bits of the attribute: 127 - 12 = 115, and likewise 127 - 10
  // = 117 for the other light. The stored attribute stays 12, which is why it reappears once the
  // pointer moves on.
  EXPECT_EQ(screen.read_back(13, 76, 1), 115);
  EXPECT_EQ(screen.read_back(13, 76, 0), 0x16);
  EXPECT_EQ(screen.shown(13, 76).attribute, 115);
  EXPECT_EQ(screen.stored(13, 76).attribute, 12);
  EXPECT_EQ(screen.read_back(13, 74, 1), 10);

  screen.set_pointer(CellPosition{13, 74});
  EXPECT_EQ(screen.read_back(13, 74, 1), 117);
  EXPECT_EQ(screen.read_back(13, 76, 1), 12);
}

TEST_F(TextScreenTest, WriteUnderPointerSurvivesItsRemoval) {
  screen.set_pointer(CellPosition{5, 5});
  screen.set_colours(8, 0);
  // The print goes to the stored cell with plain 8 on 0, and the inversion is applied on reading.
  // Storing the inverted value would leave 119 behind after the pointer is removed.
  print_at(5, 5, "z");
  EXPECT_EQ(screen.read_back(5, 5, 1), 119);  // 8 on 0 under the pointer
  screen.set_pointer(std::nullopt);
  EXPECT_EQ(screen.stored(5, 5), (Cell{'z', 0x08}));
  EXPECT_EQ(screen.read_back(5, 5, 1), 0x08);
}

// Cursor moves and colour choices alter no cell and so must not raise the version. A pointer
// change must, although it writes nothing to the stored cells, because the shown attribute
// differs.
TEST_F(TextScreenTest, VersionFollowsVisibleChangesOnly) {
  auto version = screen.version();
  screen.move_cursor(3, 3);
  screen.set_colours(4, 1);
  EXPECT_EQ(screen.version(), version);
  screen.print("a", false);
  EXPECT_GT(screen.version(), version);
  version = screen.version();
  screen.set_pointer(CellPosition{1, 1});
  EXPECT_GT(screen.version(), version);
}

}  // namespace
}  // namespace kavra
