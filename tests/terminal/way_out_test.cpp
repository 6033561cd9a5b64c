// Every way out of play in the terminal: F3, the exit panel, Ctrl+C, SIGINT, SIGTERM,
// SIGHUP, the terminal going away and the error report. Each time the terminal is handed
// back as it was, and the note sounding at the end stops with its ramp before the sound
// card closes (SDL's disk audio driver captures what the card was fed).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstring>
#include <functional>
#include <string>

#include "end_to_end_support.h"
#include "frontend/terminal/run_terminal.h"
#include "organ_on_a_pty.h"
#include "platform/machine.h"
#include "support/sound_ending.h"

namespace kavra::testing {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

class CapturedOrgan : public OrganOnAPty {
 public:
  CapturedOrgan(const ScratchFolder& scratch, const std::function<int()>& child_main = {})
      : OrganOnAPty(kRows, kColumns,
                    {{"TERM", "xterm-256color"},
                     {"SDL_AUDIODRIVER", "disk"},
                     {"SDL_DISKAUDIOFILE", scratch.file("sound.raw")},
                     {"KAVRA_TRANSCRIPT", scratch.file("transcript")}},
                    scratch.file("stderr"), {}, child_main),
        scratch_(scratch) {}

  // Past the welcome screen, with the note of z sounding.
  void start_a_note() {
    ASSERT_TRUE(pump_until([&] { return contains(output(), "Press any key"); }))
        << "no welcome screen";
    send(" ");
    ASSERT_TRUE(pump_until([&] { return contains(output(), "F3: Exit"); })) << "no play screen";
    send("z");
    ASSERT_TRUE(pump_until([&] { return contains(transcript(), " tone "); }))
        << "no note sounded: " << transcript();
    pump(0.2);
  }

  void expect_sound_ended_with_its_ramp() const {
    EXPECT_EQ(why_the_sound_did_not_end_with_its_ramp(read_raw_samples(scratch_.file("sound.raw"))),
              "");
  }

  std::string transcript() const { return read_file(scratch_.file("transcript")); }
  // Standard error without what SDL's disk driver says about itself.
  std::string errors() const {
    std::string kept;
    std::size_t at = 0;
    const std::string text = read_file(scratch_.file("stderr"));
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      if (line.rfind("CRITICAL:", 0) != 0) kept += line;
      at = end;
    }
    return kept;
  }

  static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

 private:
  const ScratchFolder& scratch_;
};

bool ended_normally(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
bool killed_by(int status, int signal_number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

struct WayOut {
  const char* name;
  std::function<void(CapturedOrgan&)> take;  // called again until the organ has ended
  int signal_number;                         // the one it ends by, or 0 for status 0
  // A signal goes once: a second SIGINT while play is ending rightly ends it at once. So
  // does Ctrl+C: once the terminal is handed back it is the terminal's interrupt again.
  bool once = false;
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class TerminalWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, RestoresTheTerminalAndEndsTheSoundWithItsRamp) {
  ScratchFolder scratch;
  CapturedOrgan organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.start_a_note();
  bool taken = false;
  const int status = organ.wait_for_end_while([&] {
    // Keys are typed again until the program gets them; a signal goes once.
    if (taken && GetParam().once) return;
    GetParam().take(organ);
    taken = true;
    organ.pump(0.3);
  });
  ASSERT_NE(status, -1) << "the organ did not end";
  if (GetParam().signal_number == 0) {
    EXPECT_TRUE(ended_normally(status)) << "status " << status;
    EXPECT_TRUE(CapturedOrgan::contains(organ.transcript(), " exit"));
  } else {
    EXPECT_TRUE(killed_by(status, GetParam().signal_number)) << "status " << status;
  }
  organ.expect_terminal_restored();
  organ.expect_sound_ended_with_its_ramp();
  EXPECT_EQ(organ.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWayOut,
    ::testing::Values(
        WayOut{"F3", [](CapturedOrgan& o) { o.send("\x1bOR"); }, 0},
        WayOut{"ExitPanel",
               [](CapturedOrgan& o) {
                 o.send("\x1b[<0;70;23M");
                 o.pump(0.05);
                 o.send("\x1b[<0;70;23m");
               },
               0},
        WayOut{"CtrlC", [](CapturedOrgan& o) { o.send("\x03"); }, 0, true},
        WayOut{"SIGINT", [](CapturedOrgan& o) { o.send_signal(SIGINT); }, 0, true},
        WayOut{"SIGTERM", [](CapturedOrgan& o) { o.send_signal(SIGTERM); }, SIGTERM, true},
        WayOut{"SIGHUP", [](CapturedOrgan& o) { o.send_signal(SIGHUP); }, SIGHUP, true}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST(TerminalWayOut, ALostTerminalEndsPlayWithTheSoundsRamp) {
  ScratchFolder scratch;
  CapturedOrgan organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.start_a_note();
  organ.hang_up();
  const int status = organ.wait_for_end();
  ASSERT_NE(status, -1) << "the organ did not end when its terminal went away";
  // The kernel tells of the hang-up with SIGHUP; reading finds the terminal gone too.
  EXPECT_TRUE(killed_by(status, SIGHUP) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
      << "status " << status;
  organ.expect_sound_ended_with_its_ramp();
}

// The error report, from a program that plays a note and then hands the console a row
// it does not have: the run function restores the terminal, lets the sound end, then
// tells, and the process ends with status 1.
int play_then_fail() {
  RunOptions options;
  return terminal::run_on_this_terminal(options, [](Machine& pc) {
    pc.clear_screen();
    pc.print("playing", false);
    pc.play("mbmlt32l1o0c");
    const float start = pc.clock();
    while (pc.clock() - start < 0.5f) {
    }
    pc.move_cursor(26, 1);
  });
}

TEST(TerminalWayOut, TheErrorReportRestoresTheTerminalEndsTheSoundThenTells) {
  ScratchFolder scratch;
  CapturedOrgan organ(scratch, play_then_fail);
  ASSERT_TRUE(organ.started());
  const int status = organ.wait_for_end();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_EQ(organ.errors(), "Illegal function call\n");
  EXPECT_TRUE(CapturedOrgan::contains(organ.output(), "playing"));
  organ.expect_terminal_restored();
  organ.expect_sound_ended_with_its_ramp();
}

// A program that never ends by itself: it only polls.
int poll_forever() {
  RunOptions options;
  return terminal::run_on_this_terminal(options, [](Machine& pc) {
    pc.clear_screen();
    pc.print("polling", false);
    for (;;) {
      InterruptRegisters registers;
      registers.ax = 0x0F00;
      pc.software_interrupt(0x10, registers, registers);
    }
  });
}

// The first interrupt begins to end play the way F3 does; a second one while play is
// ending ends it at once, through the run function: the terminal restored, then the
// process ends by SIGINT.
TEST(TerminalWayOut, ASecondInterruptWhilePlayIsEndingEndsItAtOnce) {
  ScratchFolder scratch;
  CapturedOrgan organ(scratch, poll_forever);
  ASSERT_TRUE(organ.started());
  ASSERT_TRUE(organ.pump_until([&] { return CapturedOrgan::contains(organ.output(), "polling"); }));
  organ.send_signal(SIGINT);
  organ.pump(0.3);
  organ.send_signal(SIGINT);
  const int status = organ.wait_for_end();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(killed_by(status, SIGINT)) << "status " << status;
  organ.expect_terminal_restored();
  EXPECT_EQ(organ.errors(), "");
}

}  // namespace
}  // namespace kavra::testing
