// The real organ on a pty: the mouse pointer meets the screen's edge when the mouse goes
// into the terminal's margin, and a terminal too small for the screen takes no key but the
// two that end play.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <utility>

#include "plain_terminal.h"

namespace kavra::testing {
namespace {

// A cell's colours as 256-colour indices, to tell the pointer's inverted colours.
std::pair<int, int> colours_at(const PlainTerminal& terminal, int row, int column) {
  const EmulatedCell cell =
      terminal.screen().cell(terminal.top() + row - 1, terminal.left() + column - 1);
  return {cell.foreground.index, cell.background.index};
}

// An SGR motion report (no button held) at terminal cell (row, column).
std::string hover(int row, int column) {
  return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

TEST(PointerAtTheEdge, MouseInTheMarginOrBelowTheScreenPutsThePointerOnTheNearestEdgeCell) {
  ScratchFolder scratch;
  PlainTerminal terminal(scratch, 30, 100);
  ASSERT_TRUE(terminal.reach_the_play_screen());
  constexpr int kLightRow = 13, kLightColumn = 76;
  const auto light = colours_at(terminal, kLightRow, kLightColumn);
  const auto right_edge = colours_at(terminal, kLightRow, 80);
  const auto bottom_edge = colours_at(terminal, 25, 40);

  auto& organ = terminal.organ();
  organ.send(hover(terminal.top() + kLightRow - 1, terminal.left() + kLightColumn - 1));
  ASSERT_TRUE(terminal.pump_until([&] { return colours_at(terminal, kLightRow, 76) != light; }))
      << "the pointer shows over the light";

  // Into the right margin on the light's row: the pointer goes to column 80.
  organ.send(hover(terminal.top() + kLightRow - 1, terminal.left() + 80 + 5));
  EXPECT_TRUE(terminal.pump_until([&] {
    return colours_at(terminal, kLightRow, kLightColumn) == light &&
           colours_at(terminal, kLightRow, 80) != right_edge;
  })) << "the light shows its own colour again, the pointer at the right edge";

  // Below the screen: the pointer goes to row 25.
  organ.send(hover(terminal.top() + 25 + 2, terminal.left() + 40 - 1));
  EXPECT_TRUE(terminal.pump_until([&] {
    return colours_at(terminal, kLightRow, 80) == right_edge &&
           colours_at(terminal, 25, 40) != bottom_edge;
  })) << "the pointer at the bottom edge";
}

TEST(TooSmallTerminal, TakesNoKeyButSaysAndEndsOnF3OrCtrlC) {
  for (const char* const ending : {"\x1bOR", "\x03"}) {
    SCOPED_TRACE(ending[0] == '\x03' ? "Ctrl+C" : "F3");
    ScratchFolder scratch;
    PlainTerminal terminal(scratch, 20, 70);
    auto& organ = terminal.organ();
    ASSERT_TRUE(terminal.pump_until(
        [&] { return contains(terminal.all_text(), "enlarge this terminal"); }));
    EXPECT_TRUE(contains(terminal.all_text(), "F3 or Ctrl+C quits")) << terminal.all_text();

    // A key does not end the welcome screen behind the request.
    organ.send(" ");
    organ.pump(0.4);
    terminal.resize(30, 100);
    ASSERT_TRUE(terminal.pump_until([&] { return terminal.shows(25, 30, "Press any key"); }));
    organ.pump(0.3);
    EXPECT_TRUE(terminal.shows(25, 30, "Press any key to play.")) << "still the welcome screen";

    // Nor does one sound during play.
    organ.send(" ");
    ASSERT_TRUE(terminal.pump_until([&] { return terminal.shows(23, 69, "F3: Exit"); }));
    terminal.resize(20, 70);
    ASSERT_TRUE(terminal.pump_until(
        [&] { return contains(terminal.all_text(), "enlarge this terminal"); }));
    organ.send("q");
    organ.pump(0.4);
    EXPECT_FALSE(contains(terminal.transcript(), " play ")) << terminal.transcript();

    organ.send(ending);
    const int status = organ.wait_for_end();
    ASSERT_NE(status, -1) << "the organ did not end while the terminal was small";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(contains(terminal.transcript(), " exit"));
  }
}

}  // namespace
}  // namespace kavra::testing
