// The real binary in tmux, as a user meets it: the welcome screen at its place in a larger
// terminal, play, a marked key, F3 and Ctrl+C ending it, the request to enlarge a small
// terminal, and the terminal's settings restored after F3, SIGTERM and SIGHUP.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "support/vga_palette.h"
#include "tmux_organ.h"

namespace kavra::testing {
namespace {

// In a 100x30 terminal the screen's cell (1, 1) is at row 3, column 11.
constexpr int kTop = 3;
constexpr int kLeft = 11;
bool at(const TmuxOrgan& organ, int row, int column, const std::string& text) {
  return organ.shows(kTop + row - 1, kLeft + column - 1, text);
}

class TmuxEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TmuxEndToEnd, WelcomePlayAMarkedKeyAndF3BackToTheShell) {
  // Keys stay held for 3 s, so the mark can be seen before the release is inferred.
  TmuxOrgan organ(30, 100, "KAVRA_RELEASE_MS=3000");
  ASSERT_TRUE(eventually([&] { return at(organ, 25, 30, "Press any key to play."); }))
      << organ.tmux("capture-pane -p -t organ");
  EXPECT_TRUE(at(organ, 3, 31, "Welcome to KAVRA v1.1"));
  EXPECT_TRUE(at(organ, 5, 10, "Using the Keyboard."));
  EXPECT_TRUE(at(organ, 7, 9, "    From \"z\" to \",\""));
  EXPECT_TRUE(at(organ, 7, 55, "FIRST  OCTAVE."));
  EXPECT_TRUE(at(organ, 15, 10, "Using the Mouse."));
  EXPECT_TRUE(at(organ, 18, 9, "    Click on the red light to toggle sound on and off."));
  EXPECT_TRUE(at(organ, 1, 1, "╬╬╬╬"));

  // The key that leaves the welcome screen is taken there and plays nothing, even after the
  // 3 s it counts as held.
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return at(organ, 23, 69, "F3: Exit"); }));
  organ.keys("z");
  ASSERT_TRUE(eventually([&] { return contains(organ.transcript(), "play \"mbmlt32l1o0c\""); }));
  // The natural key z (column 6) is marked in colour 7, palette value 7; its neighbour
  // keeps colour 15, palette value 63. tmux passes 256 colours on.
  const int marked = kColourValueXtermIndex[7];
  const int unmarked = kColourValueXtermIndex[63];
  EXPECT_TRUE(eventually(
      [&] {
        EmulatedTerminal terminal(30, 100);
        organ.replay_into(terminal);
        return terminal.cell(kTop + 16, kLeft + 5).foreground.index == marked &&
               terminal.cell(kTop + 16, kLeft + 7).foreground.index == unmarked;
      },
      2.0));
  EXPECT_FALSE(contains(organ.transcript(), "play \"mbmlt32l1o1c\""))
      << "the key that left the welcome screen must not play";

  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  EXPECT_FALSE(organ.shows_anywhere("F3: Exit")) << "the shell's screen is back";
  EXPECT_TRUE(contains(organ.transcript(), "silent"));
}

TEST_F(TmuxEndToEnd, CtrlCOnTheWelcomeScreenEndsThroughTheProgramsOwnExit) {
  TmuxOrgan organ(25, 80);
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }));
  organ.keys("C-c");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  EXPECT_TRUE(contains(organ.transcript(), "exit"));
}

// Ctrl+C typed again while play is ending changes nothing: play ends once, through the
// program's own exit, with the terminal as it was.
TEST_F(TmuxEndToEnd, CtrlCTypedTwiceEndsPlayOnceThroughTheProgramsOwnExit) {
  TmuxOrgan organ(25, 80);
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }));
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }));
  organ.keys("C-c C-c");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  const std::string transcript = organ.transcript();
  EXPECT_TRUE(contains(transcript, "play \"mf\"")) << transcript;
  EXPECT_EQ(transcript.find(" exit"), transcript.rfind(" exit")) << transcript;
}

TEST_F(TmuxEndToEnd, WithoutASoundDeviceItPlaysSilentlyAndSaysWhyOnceAtTheEnd) {
  TmuxOrgan organ(25, 80, "SDL_AUDIODRIVER=nosuchdriver");
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }));
  EXPECT_FALSE(organ.shows_anywhere("no sound")) << "nothing is said across the organ";
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }));
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  const std::string screen = organ.tmux("capture-pane -p -t organ");
  const std::string says = "kavra: no sound: SDL could not open the sound card (";
  EXPECT_NE(screen.find(says), std::string::npos) << screen;
  EXPECT_EQ(screen.find(says), screen.rfind(says)) << "said once: " << screen;
}

// ALSA without a sound card prints its own lines while SDL probes it: none of them reach the
// terminal, and the terminal's title, not the organ's screen, says that the organ is mute.
TEST_F(TmuxEndToEnd, WithoutASoundCardTheTitleSaysNoSoundAndTheLibrariesSayNothingHere) {
  TmuxOrgan organ(25, 80, "SDL_AUDIODRIVER=alsa");
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }));
  const std::string title = organ.tmux("display-message -p -t organ '#{pane_title}'");
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }));
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  const std::string screen = organ.tmux("capture-pane -p -S -100 -t organ");
  if (!contains(screen, "kavra: no sound")) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_TRUE(contains(title, "KAVRA \u2014 no sound: ")) << title;
  EXPECT_FALSE(contains("\n" + screen, "\nALSA lib")) << "a line of ALSA's own: " << screen;
  EXPECT_EQ(screen.find("kavra: no sound"), screen.rfind("kavra: no sound")) << screen;
  EXPECT_FALSE(contains(organ.tmux("display-message -p -t organ '#{pane_title}'"), "no sound"))
      << "the title is put back";
}

TEST_F(TmuxEndToEnd, ClickOnTheExitPanelOfTheCentredScreenEndsPlay) {
  TmuxOrgan organ(30, 100);
  ASSERT_TRUE(eventually([&] { return at(organ, 25, 30, "Press any key to play."); }));
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return at(organ, 23, 69, "F3: Exit"); }));
  // Mouse reports as the terminal sends them, in terminal cells. A click in the margin on
  // the exit panel's row is no click on the panel.
  auto click = [&](int column, int row) {
    const std::string at = std::to_string(column) + ";" + std::to_string(row);
    auto report = [&](const std::string& code, char kind) {
      organ.tmux("send-keys -t organ -l \"$(printf '\\033[<" + code + ";" + at + kind + "')\"");
    };
    report("35", 'M');  // hover
    report("0", 'M');   // left button down
    pause(0.2);
    report("0", 'm');  // and up
  };
  click(kLeft + 80 + 2, kTop + 22);
  // The organ takes its input in order: once a key sent after the click has played, the
  // click has been taken too, and play went on.
  organ.keys("z");
  ASSERT_TRUE(eventually([&] { return contains(organ.transcript(), "play \"") || organ.ended(); }));
  EXPECT_FALSE(organ.ended());
  click(kLeft + 70 - 1, kTop + 23 - 1);
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
}

TEST_F(TmuxEndToEnd, SmallTerminalAsksToBeEnlargedThenPlays) {
  TmuxOrgan organ(20, 70);
  ASSERT_TRUE(eventually([&] { return organ.shows(1, 1, "KAVRA needs 80x25"); }))
      << organ.tmux("capture-pane -p -t organ");
  organ.tmux("resize-window -t organ -x 100 -y 30");
  ASSERT_TRUE(eventually([&] { return at(organ, 25, 30, "Press any key to play."); }));
  EXPECT_TRUE(at(organ, 3, 31, "Welcome to KAVRA v1.1"));
  EXPECT_FALSE(organ.shows_anywhere("KAVRA needs"));
}

TEST_F(TmuxEndToEnd, HelpEndsWithTheLineOnThisTerminalsTier) {
  TmuxOrgan organ(90, 200, "", "--help");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  const std::string pane = organ.tmux("capture-pane -p -J -t organ");
  EXPECT_TRUE(contains(pane, "Usage: kavra [--window] [--no-mouse]")) << pane;
  EXPECT_TRUE(contains(pane, "KAVRA_RELEASE_MS=N sets the 700 ms (50 to 5000)")) << pane;
  EXPECT_TRUE(contains(pane,
                       "This terminal does not answer the kitty keyboard protocol (tmux passes no "
                       "key release on): release is inferred."))
      << pane;
}

// Ctrl+Z in a shell with job control: the organ stops with the shell's terminal settings
// and screen back, and `fg` brings it back drawn as it was.
TEST_F(TmuxEndToEnd, CtrlZSuspendsWithTheTerminalRestoredAndFgRedraws) {
  TmuxOrgan shell(TmuxOrgan::InteractiveShell{}, 30, 100);
  ASSERT_TRUE(eventually([&] { return shell.shows_anywhere("shell$"); }))
      << shell.tmux("capture-pane -p -t organ");
  shell.tmux("send-keys -t organ -l 'stty -g > " + shell.file("before") + "; \"$KAVRA\"'");
  shell.keys("Enter");
  ASSERT_TRUE(eventually([&] { return at(shell, 25, 30, "Press any key to play."); }))
      << shell.tmux("capture-pane -p -t organ");
  shell.keys("a");
  ASSERT_TRUE(eventually([&] { return at(shell, 23, 69, "F3: Exit"); }));

  shell.keys("C-z");
  ASSERT_TRUE(eventually([&] { return shell.shows_anywhere("Stopped"); }))
      << shell.tmux("capture-pane -p -t organ");
  EXPECT_FALSE(shell.shows_anywhere("F3: Exit")) << "the shell's screen is back";
  shell.tmux("send-keys -t organ -l 'stty -g > " + shell.file("while_stopped") + "'");
  shell.keys("Enter");
  ASSERT_TRUE(eventually([&] { return !read_file(shell.file("while_stopped")).empty(); }));
  EXPECT_EQ(read_file(shell.file("while_stopped")), read_file(shell.file("before")));

  shell.tmux("send-keys -t organ -l fg");
  shell.keys("Enter");
  EXPECT_TRUE(eventually([&] {
    return at(shell, 23, 69, "F3: Exit") && !shell.shows_anywhere("Stopped");
  })) << shell.tmux("capture-pane -p -t organ");
  EXPECT_TRUE(at(shell, 15, 6, "█ █ █▌█")) << "the keyboard is drawn again";
  shell.keys("F3");
  ASSERT_TRUE(eventually(
      [&] { return shell.shows_anywhere("shell$") && !shell.shows_anywhere("F3: Exit"); }));
  shell.tmux("send-keys -t organ -l 'stty -g > " + shell.file("after") + "'");
  shell.keys("Enter");
  ASSERT_TRUE(eventually([&] { return !read_file(shell.file("after")).empty(); }));
  EXPECT_EQ(read_file(shell.file("after")), read_file(shell.file("before")));
}

// Stopped by someone else (SIGSTOP, which it cannot catch) and continued with `fg`: the
// organ takes the terminal back and redraws over whatever the shell wrote meanwhile.
TEST_F(TmuxEndToEnd, StoppedFromOutsideThenFgTakesTheTerminalBackAndRedraws) {
  TmuxOrgan shell(TmuxOrgan::InteractiveShell{}, 30, 100);
  ASSERT_TRUE(eventually([&] { return shell.shows_anywhere("shell$"); }));
  write_file(shell.file("organ.sh"), "echo $$ > " + shell.file("pid") + "\nexec \"$KAVRA\"\n");
  shell.tmux("send-keys -t organ -l 'sh " + shell.file("organ.sh") + "'");
  shell.keys("Enter");
  ASSERT_TRUE(eventually([&] { return at(shell, 25, 30, "Press any key to play."); }))
      << shell.tmux("capture-pane -p -t organ");
  const auto pid = static_cast<pid_t>(std::atoi(read_file(shell.file("pid")).c_str()));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(eventually([&] { return shell.shows_anywhere("Stopped"); }))
      << shell.tmux("capture-pane -p -t organ");
  shell.tmux("send-keys -t organ -l fg");
  shell.keys("Enter");
  EXPECT_TRUE(eventually([&] {
    return at(shell, 25, 30, "Press any key to play.") && !shell.shows_anywhere("Stopped") &&
           !shell.shows_anywhere("shell$");
  })) << shell.tmux("capture-pane -p -t organ");
  // And it still plays: a key leaves the welcome screen, F3 ends play.
  shell.keys("a");
  EXPECT_TRUE(eventually([&] { return at(shell, 23, 69, "F3: Exit"); }));
  shell.keys("F3");
  EXPECT_TRUE(eventually([&] { return !shell.shows_anywhere("F3: Exit"); }));
}

class TmuxSignals : public TmuxEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(TmuxSignals, RestoreTheTerminalSettingsAndScreen) {
  const int signal_number = GetParam();
  TmuxOrgan organ(25, 80);
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }));
  ASSERT_GT(organ.pid(), 0);
  ASSERT_EQ(::kill(organ.pid(), signal_number), 0);
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 128 + signal_number);
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  EXPECT_FALSE(organ.shows_anywhere("Press any key to play."));
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, TmuxSignals, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("SIGTERM")
                                                        : std::string("SIGHUP");
                         });

}  // namespace
}  // namespace kavra::testing
