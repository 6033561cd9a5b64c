#pragma once

// What a screen test expects: an 80x25 picture of cells built from layout runs, compared
// with the machine's stored cells one by one.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace kavra::testing {

// The attribute byte of foreground `fg` on background `bg`.
constexpr std::uint8_t attr(int fg, int bg) {
  return static_cast<std::uint8_t>((bg << 4) | fg);
}

// One line of a layout table: rows firstRow..lastRow, from firstColumn. A single glyph is
// repeated up to lastColumn; a longer text is laid out from firstColumn and must end at
// lastColumn (0: wherever it ends). A null text keeps the characters and only recolours.
struct LayoutRun {
  int firstRow, lastRow, firstColumn, lastColumn;
  const char* utf8;
  std::uint8_t attribute;
};

class ExpectedScreen {
 public:
  explicit ExpectedScreen(Cell everywhere = {' ', 0x07}) { cells_.fill(everywhere); }

  Cell& at(int row, int column) { return cells_[TextScreen::index_of(row, column)]; }
  Cell at(int row, int column) const { return cells_[TextScreen::index_of(row, column)]; }

  // Later runs are drawn over earlier ones, as on the screen.
  ExpectedScreen& draw(std::initializer_list<LayoutRun> runs) {
    for (const LayoutRun& run : runs) draw(run);
    return *this;
  }

  ExpectedScreen& draw(const LayoutRun& run) {
    if (run.utf8 == nullptr) {
      for (int row = run.firstRow; row <= run.lastRow; ++row) {
        for (int column = run.firstColumn; column <= run.lastColumn; ++column) {
          at(row, column).attribute = run.attribute;
        }
      }
      return *this;
    }
    const std::string glyphs = cp437(run.utf8);
    const bool repeated = glyphs.size() == 1 && run.lastColumn != 0;
    const int lastColumn =
        repeated ? run.lastColumn : run.firstColumn + static_cast<int>(glyphs.size()) - 1;
    EXPECT_TRUE(run.lastColumn == 0 || run.lastColumn == lastColumn)
        << "layout text \"" << run.utf8 << "\" ends in column " << lastColumn << ", not "
        << run.lastColumn;
    for (int row = run.firstRow; row <= run.lastRow; ++row) {
      for (int column = run.firstColumn; column <= lastColumn; ++column) {
        const std::size_t i = repeated ? 0 : static_cast<std::size_t>(column - run.firstColumn);
        at(row, column) = Cell{static_cast<std::uint8_t>(glyphs[i]), run.attribute};
      }
    }
    return *this;
  }

  // A picture from (top, left): one UTF-8 line of glyphs per row ('~' stands for the blank
  // character 255) and, of the same length, a line of colour keys looked up in `legend`.
  // A '.' key leaves the cell as it is.
  ExpectedScreen& picture(int top, int left, const std::vector<std::string>& glyphRows,
                          const std::vector<std::string>& keyRows,
                          const std::map<char, std::uint8_t>& legend) {
    EXPECT_EQ(glyphRows.size(), keyRows.size());
    for (std::size_t r = 0; r < glyphRows.size() && r < keyRows.size(); ++r) {
      std::string glyphs = cp437(glyphRows[r]);
      for (char& glyph : glyphs) {
        if (glyph == '~') glyph = '\xFF';
      }
      EXPECT_EQ(glyphs.size(), keyRows[r].size()) << "picture row " << r;
      for (std::size_t c = 0; c < glyphs.size() && c < keyRows[r].size(); ++c) {
        const char key = keyRows[r][c];
        if (key == '.') continue;
        const auto colour = legend.find(key);
        EXPECT_NE(colour, legend.end()) << "no colour for key " << key;
        if (colour == legend.end()) continue;
        at(top + static_cast<int>(r), left + static_cast<int>(c)) =
            Cell{static_cast<std::uint8_t>(glyphs[c]), colour->second};
      }
    }
    return *this;
  }

 private:
  std::array<Cell, TextScreen::kCells> cells_{};
};

inline std::string describe(Cell cell) {
  std::string glyph;
  append_utf8(glyph, cp437_to_unicode(cell.character));
  std::ostringstream out;
  out << "'" << glyph << "' (" << int{cell.character} << ") attr 0x" << std::hex
      << int{cell.attribute};
  return out.str();
}

// Every stored cell equals the expected one; lists the first differences.
inline ::testing::AssertionResult same_cells(const TextScreen& screen,
                                             const ExpectedScreen& expected) {
  int differences = 0;
  std::ostringstream report;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell got = screen.stored(row, column);
      const Cell want = expected.at(row, column);
      if (got == want) continue;
      if (++differences <= 12) {
        report << "\n  row " << row << " column " << column << ": " << describe(got)
               << ", expected " << describe(want);
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " cells differ:" << report.str();
}

// The console's current colours: foreground, background.
inline std::pair<int, int> colours(const TextScreen& screen) {
  return {screen.foreground(), screen.background()};
}

}  // namespace kavra::testing
