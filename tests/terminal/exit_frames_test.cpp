// The exit transition as the terminal receives it: the terminal host on a pty, the closing
// frame wipe run on it in real time, and the frames it sent replayed through a terminal
// emulator. Every step the wipe pauses on is seen, and so is the blank screen at its end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulated_terminal.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "platform/machine.h"
#include "program/smth_ext/text_wipes.h"
#include "support/closing_frame_steps.h"
#include "terminal/drained_pty.h"

namespace kavra::terminal {
namespace {

constexpr double kTick_s = 65536.0 / 1193180.0;

// What the screen shows: 'X' where the fill still stands, ' ' where the wipe blanked.
std::string picture(const kavra::testing::EmulatedTerminal& terminal) {
  std::string cells;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      cells += terminal.cell(row, column).glyph == U'X' ? 'X' : ' ';
    }
  }
  return cells;
}

using kavra::testing::closing_frame_after_steps;
using kavra::testing::DrainedPty;

// The terminal host on a pty, with a machine whose screen is filled with X.
class ExitFrames : public ::testing::Test {
 protected:
  ExitFrames() : tty(pty.slave(), pty.slave()), host(tty, decoder, renderer, clock, {}) {
    host.update_size();
    kavra::testing::fill_screen_with_x(machine);
  }

  // The pictures the terminal showed, one after each frame it was sent.
  std::vector<std::string> pictures_shown() {
    const std::string output = pty.output();
    kavra::testing::EmulatedTerminal terminal(25, 80);
    std::vector<std::string> shown;
    constexpr std::string_view kEndOfFrame = "\x1b[?2026l";
    for (std::size_t start = 0; start < output.size();) {
      std::size_t end = output.find(kEndOfFrame, start);
      end = end == std::string::npos ? output.size() : end + kEndOfFrame.size();
      terminal.feed(std::string_view(output).substr(start, end - start));
      shown.push_back(picture(terminal));
      start = end;
    }
    return shown;
  }

  DrainedPty pty;
  Tty tty;
  InputDecoder decoder;
  Renderer renderer{ColourMode::k256};
  RunClock clock;
  TerminalHost host;
  Machine machine{host, MachineOptions{false}};
};

TEST_F(ExitFrames, EveryPauseOfTheClosingFrameAndTheBlankEndAreSent) {
  const double start_s = host.now_s();
  host.wait(machine.input(), host.now_s());
  machine.set_colours(0, 0);
  ClosingFrame(machine);
  host.present_now(machine.input());
  ASSERT_LT(host.now_s() - start_s, 10 * kTick_s) << "the wipe took far longer than its pauses";

  const std::vector<std::string> shown = pictures_shown();
  ASSERT_FALSE(shown.empty());
  for (const int steps : {3, 6, 9, 12}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), closing_frame_after_steps(steps)), shown.end())
        << "the pause after step " << steps << " was not seen";
  }
  EXPECT_EQ(shown.back(), std::string(80 * 25, ' ')) << "the blank end was not seen";
}

// A pause shorter than the frame interval, right after a frame: what stands during it is
// still sent, and so is the last picture.
TEST_F(ExitFrames, AFrameThatStandsForAShortPauseIsSentAtOnce) {
  host.wait(machine.input(), host.now_s());
  machine.set_colours(0, 0);
  for (int steps = 1; steps <= 2; ++steps) {
    kavra::testing::blank_as_after_steps(machine, steps);
    if (steps == 1) host.wait(machine.input(), host.now_s() + 0.001);
  }
  host.present_now(machine.input());
  const std::vector<std::string> shown = pictures_shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[shown.size() - 2], closing_frame_after_steps(1))
      << "the paused-on picture was not sent";
  EXPECT_EQ(shown.back(), closing_frame_after_steps(2));
}

}  // namespace
}  // namespace kavra::terminal
