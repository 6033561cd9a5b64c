#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "program/mouse/mouse.h"
#include "program/screen_expectations.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::LayoutRun;

constexpr std::uint8_t kF3 = scan::kF1 + 2;

// A style-0 panel from (top, left) to (bottom, right): light top and left, dark right and
// bottom, blank inside.
void draw_panel(ExpectedScreen& screen, int top, int left, int bottom, int right,
                std::uint8_t light, std::uint8_t dark) {
  screen.draw({
      {top, top, left, left, "┌", light},
      {top, top, left + 1, right - 1, "─", light},
      {top, top, right, right, "┐", dark},
      {top + 1, bottom - 1, left, left, "│", light},
      {top + 1, bottom - 1, left + 1, right - 1, " ", light},
      {top + 1, bottom - 1, right, right, "│", dark},
      {bottom, bottom, left, left, "└", light},
      {bottom, bottom, left + 1, right - 1, "─", dark},
      {bottom, bottom, right, right, "┘", dark},
  });
}

// The organ keyboard on rows 15 to 18, from the key columns: white keys at the even
// columns, a half block right of each on the lower rows, and on the upper rows wherever no
// black key lies between two white keys.
void draw_keyboard(ExpectedScreen& screen) {
  const std::uint8_t keys = attr(15, 0);
  screen.draw({15, 18, 5, 77, " ", keys});
  for (int column = 6; column <= 76; column += 2) screen.draw({15, 18, column, column, "█", keys});
  for (int column = 7; column <= 77; column += 2) screen.draw({17, 18, column, column, "▌", keys});
  for (int column : {11, 19, 25, 33, 39, 47, 53, 61, 67, 75}) {
    screen.draw({15, 16, column, column, "▌", keys});
  }
}

ExpectedScreen play_layout() {
  ExpectedScreen screen;
  const std::uint8_t frame = attr(4, 0);
  screen.draw({
      {1, 24, 1, 80, " ", attr(6, 5)},
      {25, 25, 1, 80, " ", attr(0, 7)},
      {25, 25, 30, 51, "Press any key to play.", attr(0, 7)},
  });
  draw_panel(screen, 2, 13, 11, 68, attr(0, 5), attr(3, 5));  // outer title frame, sunken
  draw_panel(screen, 3, 15, 10, 66, attr(3, 5), attr(0, 5));  // inner title frame, raised
  screen.draw({
      {1, 1, 19, 0, kPlayCredit, attr(6, 1)},
      {4, 4, 23, 59, "██  ██   ███   ██   ██ █████    ███  ", attr(6, 1)},
      {5, 5, 23, 59, "██ ██   ██ ██  ██   ██ ██  ██  ██ ██ ", attr(6, 1)},
      {6, 6, 23, 59, "████   ██   ██ ██   ██ █████  ██   ██", attr(6, 1)},
      {7, 7, 23, 59, "██ ██  ███████  ██ ██  ██ ██  ███████", attr(6, 1)},
      {8, 8, 23, 59, "██  ██ ██   ██   ███   ██  ██ ██   ██", attr(6, 1)},
      {9, 9, 39, 43, "█", attr(6, 1)},
      {13, 13, 5, 77, " ", attr(6, 0)},
      {13, 13, 13, 69, "▄", attr(6, 0)},
      {13, 13, 74, 74, "▬", attr(10, 0)},
      {13, 13, 76, 76, "▬", attr(12, 0)},
      {14, 14, 3, 79, " ", frame},
      {14, 14, 4, 4, "╔", frame},
      {14, 14, 5, 77, "═", frame},
      {14, 14, 78, 78, "╗", frame},
      {15, 18, 3, 4, " ║", frame},
      {15, 18, 78, 79, "║ ", frame},
      {19, 19, 3, 79, " ", frame},
      {19, 19, 4, 4, "╚", frame},
      {19, 19, 5, 77, "═", frame},
      {19, 19, 78, 78, "╝", frame},
      {20, 20, 4, 78, " ", attr(6, 0)},
      {20, 20, 15, 67, "▀", attr(6, 0)},
      {1, 25, 1, 1, " ", attr(6, 0)},
  });
  draw_keyboard(screen);
  draw_panel(screen, 22, 67, 24, 78, attr(3, 5), attr(0, 5));  // exit button, raised
  screen.draw({23, 23, 69, 76, "F3: Exit", attr(6, 5)});
  return screen;
}

constexpr std::array<std::uint8_t, 16> kPlayPalette = {0,  24, 2,  3,  3,  24, 14, 7,
                                                       56, 57, 58, 59, 60, 61, 62, 63};

// Runs PlayScreen: a key ends the welcome screen at 1 s, the screen is looked at during
// play at 2 s, and F3 ends play at 3 s.
struct PlayScreenRun : ::testing::Test {
  testing::TestHost host{60.0};
  Machine machine{host, MachineOptions{}};
  MouseModule mouse;
  std::vector<Cell> duringPlay;
  std::array<std::uint8_t, 16> paletteDuringPlay{};

  void Run() {
    host.at(1.0, [](MachineInput& m) { m.press_key(scan::kA); });
    host.at(1.1, [](MachineInput& m) { m.release_key(scan::kA); });
    host.at(2.0, [this](MachineInput& m) {
      for (int row = 1; row <= TextScreen::kRows; ++row) {
        for (int column = 1; column <= TextScreen::kColumns; ++column) {
          duringPlay.push_back(m.screen().stored(row, column));
        }
      }
      paletteDuringPlay = m.screen().palette();
    });
    host.at(3.0, [](MachineInput& m) { m.press_key(kF3); });
    PlayScreen(machine, mouse);
  }
};

TEST_F(PlayScreenRun, DrawsTheLayoutWithTheRemappedPaletteAndPlaysUntilF3) {
  Run();
  EXPECT_GE(host.now_s(), 3.0);
  ASSERT_EQ(duringPlay.size(), 2000u);
  EXPECT_EQ(paletteDuringPlay, kPlayPalette);

  const ExpectedScreen expected = play_layout();
  int differences = 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell got = duringPlay[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
      if (got != expected.at(row, column) && ++differences <= 12) {
        ADD_FAILURE() << "during play, row " << row << " column " << column << ": "
                      << testing::describe(got) << ", expected "
                      << testing::describe(expected.at(row, column));
      }
    }
  }
  EXPECT_EQ(differences, 0);
  // Play ended without a note: the screen is as drawn, row 25 and all.
  EXPECT_TRUE(testing::same_cells(machine.screen(), expected));
}

TEST(PlayCreditTest, FitsOnRowOne) {
  EXPECT_GT(std::strlen(kPlayCredit), 0u);
  EXPECT_LE(std::strlen(kPlayCredit), 62u);
}

}  // namespace
}  // namespace kavra
