/*
 * Checks that a screen transition ends in the right state and, where it matters, passes through
 * the right steps. Except in the run that predicts the wipe from the clock, the screen is first
 * filled with rows that differ in letter and colour, and the result is compared with a picture
 * built from the same formula. Time is virtual, so states midway through a wipe are captured by
 * actions scheduled on the host before the call. In graphics modes a recorder set on the machine
 * collects the drawing calls instead.
 */
#include "program/smth_ext/smth_ext.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "program/screen_expectations.h"
#include "program/smth_ext/text_wipes.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::ExpectedScreen;

constexpr Cell kBlank{' ', 0x00};

using Cells = std::array<Cell, TextScreen::kCells>;

Cells snapshot(const TextScreen& screen) {
  Cells cells;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      cells[TextScreen::index_of(row, column)] = screen.stored(row, column);
    }
  }
  return cells;
}

// Every row a different letter in a different colour, so a scroll would show as a row's
// content turning up on another row.
Cell original(int row, int column) {
  // Row 1 gives 'A' and row 25 'Y'. The background stays within 0 to 7, so it never reaches the
  // top bit of the attribute; row 10, column 7 gives background 2 and foreground 17 % 16 = 1, or
  // 0x21.
  return Cell{static_cast<std::uint8_t>('A' + row - 1),
              static_cast<std::uint8_t>(0x10 * (row % 8) + (row + column) % 16)};
}

// Writes the distinct rows onto the machine's screen, one cell at a time.
void fill_with_distinct_rows(Machine& machine) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell cell = original(row, column);
      machine.set_colours(cell.attribute & 0x0F, cell.attribute >> 4);
      machine.move_cursor(row, column);
      machine.print(std::string(1, static_cast<char>(cell.character)), false);
    }
  }
}

ExpectedScreen distinct_rows() {
  ExpectedScreen expected;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      expected.at(row, column) = original(row, column);
    }
  }
  return expected;
}

::testing::AssertionResult same_cells(const Cells& cells, const ExpectedScreen& expected) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell got = cells[TextScreen::index_of(row, column)];
      // Stops at the first difference. It takes a snapshot, so a state captured during a wipe can
      // still be checked after the screen has moved on.
      if (got != expected.at(row, column)) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": " << testing::describe(got)
               << ", expected " << testing::describe(expected.at(row, column));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

ExpectedScreen all_blank() {
  return ExpectedScreen(kBlank);
}

// The host is declared before the machine that is built on it, and the constructor body fills the
// screen once both exist. In tests on this fixture, the member hides the function of the same
// name.
struct Transition : ::testing::Test {
  Transition() { fill_with_distinct_rows(machine); }
  testing::TestHost host;
  Machine machine{host, MachineOptions{}};
  const ExpectedScreen original = distinct_rows();
};

TEST(TextWipeTest, EachWipeBlanksTheWholeScreenInBlackOnBlack) {
  const std::vector<std::pair<const char*, void (*)(Machine&)>> wipes = {
      {"sweep from the right", SweepFromRight},
      {"sweep from the left", SweepFromLeft},
      {"closing frame", ClosingFrame},
  };
  for (const auto& [name, wipe] : wipes) {
    SCOPED_TRACE(name);
    testing::TestHost host;
    // A new machine for each wipe, since a screen already blanked by the previous one would pass
    // without any work.
    Machine machine(host, MachineOptions{});
    fill_with_distinct_rows(machine);
    machine.set_colours(0, 0);
    wipe(machine);
    EXPECT_TRUE(testing::same_cells(machine.screen(), all_blank()));
    EXPECT_EQ(testing::colours(machine.screen()), std::make_pair(0, 0));
  }
}

// The closing frame pauses after steps 3, 6, 9 and 12; what the screen shows in each pause
// tells the order of its writes, and that nothing ever moved up a row.
TEST_F(Transition, ClosingFramePausesAfterEveryThirdStepWithoutScrolling) {
  std::vector<Cells> pauses;
  for (int ms = 0; ms <= 2000; ms += 5) {
    host.at(ms / 1000.0, [&pauses](MachineInput& m) {
      const Cells now = snapshot(m.screen());
      // Probes come every 5 ms, so a pause is seen many times; only a changed screen is stored,
      // which leaves one entry per pause.
      if (pauses.empty() || pauses.back() != now) pauses.push_back(now);
    });
  }
  machine.set_colours(0, 0);
  ClosingFrame(machine);

  // Four entries also mean that no probe saw the untouched screen, which would have added a fifth.
  ASSERT_EQ(pauses.size(), 4u);
  for (int pause = 0; pause < 4; ++pause) {
    const int step = 3 * (pause + 1);
    SCOPED_TRACE("pause after step " + std::to_string(step));
    ExpectedScreen expected = original;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        // After step 3, rows 1 to 3 and 23 to 25 and columns 1 to 9 and 72 to 80 are blank. After
        // step 12 only row 13, columns 37 to 44, is left.
        const bool blankRow = row <= step || row >= 26 - step;
        const bool sideBar = column <= 3 * step || column >= 81 - 3 * step;
        if (blankRow || sideBar) expected.at(row, column) = kBlank;
      }
    }
    EXPECT_TRUE(same_cells(pauses[static_cast<std::size_t>(pause)], expected));
  }
  EXPECT_TRUE(testing::same_cells(machine.screen(), all_blank()));
  EXPECT_NE(pauses.back(), snapshot(machine.screen())) << "no pause after step 13";
}

// Through SmthExt itself: the clock seeds the generator, and the first number picks the
// wipe. Only the closing frame lets time pass.
TEST(SmthExtTest, ColourTextModeEndsBlankWhicheverWipeTheClockPicks) {
  std::set<int> effectsSeen;
  for (double start_s = 36000.0; effectsSeen.size() < 3 && start_s < 36100.0; start_s += 1.0) {
    SCOPED_TRACE(start_s);
    Clock clock(start_s);
    RandomNumbers generator;
    // Repeats the seeding with the clock reading at host time 0, so the prediction holds only if
    // SmthExt seeds from that same reading.
    generator.seed(clock.seconds_since_midnight(0));
    // A number of 0.2 gives effect 1, 0.5 gives 2 and 0.7 gives 3, the closing frame.
    const int effect = static_cast<int>(std::floor(generator.next() * 3.0f)) + 1;
    effectsSeen.insert(effect);

    testing::TestHost host;
    MachineOptions options;
    options.start_seconds_since_midnight = start_s;
    Machine machine(host, options);
    machine.set_colours(14, 1);
    machine.clear_screen();
    machine.move_cursor(25, 1);
    // Marks the bottom row, so a wipe that missed it would leave characters behind.
    machine.print(std::string(80, '#'), false);
    const float colour = 0;
    SmthExt(machine, colour);

    EXPECT_TRUE(testing::same_cells(machine.screen(), all_blank()));
    EXPECT_EQ(testing::colours(machine.screen()), std::make_pair(0, 0));
    // Checks both ways: the closing frame must take more than 0.2 s, and the two sweeps must not.
    EXPECT_EQ(host.now_s() > 0.2, effect == 3) << "effect " << effect;
  }
  // Fails if 100 start times, one second apart, did not bring up all three effects.
  EXPECT_EQ(effectsSeen.size(), 3u);
}

TEST_F(Transition, OtherVideoModesLeaveScreenAndColoursAlone) {
  for (const int mode : {7, 0, 13}) {
    SCOPED_TRACE(mode);
    machine.set_video_mode(mode);
    // Differs from the colours left by the fill and from black on black, so a reset to either
    // would show.
    machine.set_colours(5, 2);
    const float colour = 0;
    SmthExt(machine, colour);
    EXPECT_TRUE(testing::same_cells(machine.screen(), original));
    EXPECT_EQ(testing::colours(machine.screen()), std::make_pair(5, 2));
  }
}

struct Rectangle {
  int x1, y1, x2, y2, colour;
  bool operator==(const Rectangle&) const = default;
};

class RecordingGraphics : public GraphicsOperations {
 public:
  // A reset before the first rectangle adds 1 and a later one 100, so a total of 1 means exactly
  // one reset, ahead of all drawing.
  void reset_viewport() override { viewportResetsBeforeFirst += rectangles.empty() ? 1 : 100; }
  void rectangle(int x1, int y1, int x2, int y2, int colour) override {
    rectangles.push_back({x1, y1, x2, y2, colour});
  }
  int viewportResetsBeforeFirst = 0;
  std::vector<Rectangle> rectangles;
};

struct GraphicsCase {
  int mode;
  float colour;
  std::size_t count;
  Rectangle first, last;
};

const std::vector<GraphicsCase> kGraphicsCases = {
    {19, 2.5f, 161, {0, 0, 320, 200, 2}, {160, 160, 160, 40, 2}},
    {16, 3.5f, 321, {0, 0, 640, 350, 4}, {320, 320, 320, 30, 4}},
    {18, 1.0f, 321, {0, 0, 640, 480, 1}, {320, 320, 320, 160, 1}},
};

TEST_F(Transition, GraphicsModesOutlineShrinkingRectangles) {
  for (const GraphicsCase& c : kGraphicsCases) {
    SCOPED_TRACE(c.mode);
    RecordingGraphics graphics;
    machine.set_video_mode(c.mode);
    machine.set_graphics(&graphics);
    SmthExt(machine, c.colour);

    EXPECT_EQ(graphics.viewportResetsBeforeFirst, 1);
    // Must stop the test on a mismatch, because the lines below read the first, second and last
    // entries.
    ASSERT_EQ(graphics.rectangles.size(), c.count);
    EXPECT_EQ(graphics.rectangles.front(), c.first);
    EXPECT_EQ(graphics.rectangles.back(), c.last);
    const Rectangle second = graphics.rectangles[1];
    EXPECT_EQ(second, (Rectangle{1, 1, c.first.x2 - 1, c.first.y2 - 1, c.first.colour}));
    EXPECT_TRUE(testing::same_cells(machine.screen(), original));
  }
}

}  // namespace
}  // namespace kavra
