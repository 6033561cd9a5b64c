// The terminal's colours as its terminfo entry tells them: the organ in 256 colours or
// truecolour where the terminal has them, in the 16 ANSI colours where it has 16 to 255, in 8
// with bold for the bright foregrounds where it has 8; a terminal without colours or cursor
// movement refused with one line, before anything on it changes. Through the real terminfo
// database, with entries of the test's own for the kinds Debian's base set lacks; then the
// real binary in tmux.

#include "frontend/terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "support/vga_palette.h"
#include "tmux_organ.h"

namespace kavra::testing {
namespace {

using terminal::ColourChoice;
using terminal::ColourMode;

// A terminfo database of the test's own, beside the system's: a 16-colour terminal and a
// truecolour one, which only ncurses-term has.
class OwnTerminfo {
 public:
  OwnTerminfo() {
    write_file(folder_.file("entries"),
               "kavra-test-16color|a terminal of 16 colours,\n"
               "\tcolors#16, pairs#256, setaf=\\E[%p1%dm, use=vt100,\n"
               "kavra-test-direct|a truecolour terminal,\n"
               "\tcolors#0x1000000, use=xterm,\n");
    ok_ = run_command("tic -x -o " + folder_.file("db") + " " + folder_.file("entries") +
                      " 2>&1 && echo compiled")
              .find("compiled") != std::string::npos;
  }
  bool ok() const { return ok_; }
  std::string directory() const { return folder_.file("db"); }

 private:
  ScratchFolder folder_;
  bool ok_ = false;
};

struct TermCase {
  const char* name;
  std::optional<std::string> term;
  std::optional<std::string> colour_term;
  std::optional<ColourMode> mode;  // nothing: refused
  const char* refusal_says;
};

void PrintTo(const TermCase& c, std::ostream* out) {
  *out << c.name;
}

class ColoursOfATerminal : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    if (!terminfo_.ok()) GTEST_SKIP() << "tic cannot compile terminfo entries";
    ::setenv("TERMINFO", terminfo_.directory().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TERMINFO"); }

  OwnTerminfo terminfo_;
};

TEST_P(ColoursOfATerminal, FollowTheTerminfoEntry) {
  const TermCase& c = GetParam();
  std::optional<terminal::TerminfoEntry> entry;
  if (c.term) entry = terminal::terminfo_entry(*c.term);
  const ColourChoice choice = terminal::choose_colour_mode(c.term, c.colour_term, entry);
  EXPECT_EQ(choice.mode, c.mode);
  if (!c.mode) {
    EXPECT_TRUE(contains(choice.refusal, "KAVRA needs a colour terminal")) << choice.refusal;
    EXPECT_TRUE(contains(choice.refusal, c.refusal_says)) << choice.refusal;
    EXPECT_EQ(choice.refusal.find('\n'), std::string::npos) << "one line";
  }
}

constexpr auto kTrue = ColourMode::kTrueColour;
constexpr auto k256 = ColourMode::k256;
constexpr auto k16 = ColourMode::k16;
constexpr auto k8 = ColourMode::k8;

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColoursOfATerminal,
    ::testing::Values(
        TermCase{"dumb", "dumb", {}, {}, "TERM=dumb has no colours or cursor movement"},
        TermCase{"vt100", "vt100", {}, {}, "TERM=vt100 has no colours"},
        TermCase{"xterm_mono", "xterm-mono", {}, {}, "TERM=xterm-mono has no colours"},
        // COLORTERM is inherited from the terminal around; a TERM without colours wins.
        TermCase{"vt100_in_a_truecolour_terminal", "vt100", "truecolor", {}, "has no colours"},
        TermCase{"xterm", "xterm", {}, k8, ""}, TermCase{"linux_console", "linux", {}, k8, ""},
        TermCase{"screen", "screen", {}, k8, ""},
        TermCase{"sixteen_colours", "kavra-test-16color", {}, k16, ""},
        TermCase{"rxvt_unicode_88_colours", "rxvt-unicode", {}, k16, ""},
        TermCase{"xterm_256color", "xterm-256color", {}, k256, ""},
        TermCase{"tmux_256color", "tmux-256color", {}, k256, ""},
        TermCase{"colorterm_truecolor", "xterm-256color", "truecolor", kTrue, ""},
        TermCase{"colorterm_24bit", "xterm", "24bit", kTrue, ""},
        TermCase{"direct_colour_type", "kavra-test-direct", {}, kTrue, ""},
        // Nothing known against the terminal: as before, 256 colours.
        TermCase{"type_without_an_entry", "kavra-no-such-terminal", {}, k256, ""},
        TermCase{"no_term", {}, {}, k256, ""}),
    [](const ::testing::TestParamInfo<TermCase>& info) { return std::string(info.param.name); });

// The real binary in tmux under each TERM: what the screen shows in which colours, or the
// one line of refusal with the terminal left as it was.
struct TmuxColourCase {
  const char* name;
  const char* term;
  // The palette values of three cells of the play screen, as the terminal shows them: the
  // white natural key's foreground (63), the screen's background (24) and the exit
  // button's text (14).
  int key_foreground;
  int screen_background;
  int exit_foreground;
};

void PrintTo(const TmuxColourCase& c, std::ostream* out) {
  *out << c.name;
}

class TmuxColours : public ::testing::TestWithParam<TmuxColourCase> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (!terminfo_.ok()) GTEST_SKIP() << "tic cannot compile terminfo entries";
  }
  OwnTerminfo terminfo_;
};

TEST_P(TmuxColours, ThePlayScreenInTheColoursTheTerminalHas) {
  const TmuxColourCase& c = GetParam();
  TmuxOrgan organ(25, 80, std::string("TERM=") + c.term + " TERMINFO=" + terminfo_.directory());
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }))
      << organ.tmux("capture-pane -p -t organ");
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows(23, 69, "F3: Exit"); }));
  EmulatedTerminal terminal(26, 80);  // a row more, for the replay's last line end
  terminal.show_bold_as_bright();
  organ.replay_into(terminal);
  const EmulatedCell key = terminal.cell(16, 8);
  const EmulatedCell screen = terminal.cell(13, 3);
  const EmulatedCell exit = terminal.cell(23, 70);
  EXPECT_TRUE(key.foreground.indexed && screen.background.indexed && exit.foreground.indexed);
  EXPECT_EQ(key.foreground.index, c.key_foreground);
  EXPECT_EQ(screen.background.index, c.screen_background);
  EXPECT_EQ(exit.foreground.index, c.exit_foreground);
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TmuxColours,
    ::testing::Values(TmuxColourCase{"xterm_256color", "xterm-256color", kColourValueXtermIndex[63],
                                     kColourValueXtermIndex[24], kColourValueXtermIndex[14]},
                      // Bright white, dark grey and light grey of the 16.
                      TmuxColourCase{"sixteen_colours", "kavra-test-16color", 15, 8, 7},
                      // Bright white through bold; the dark grey background without its brightness.
                      TmuxColourCase{"xterm_eight_colours", "xterm", 15, 0, 7}),
    [](const ::testing::TestParamInfo<TmuxColourCase>& info) {
      return std::string(info.param.name);
    });

TEST(TmuxColours, ATerminalWithoutColoursIsRefusedBeforeItChanges) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"dumb", "vt100", "xterm-mono"}) {
    TmuxOrgan organ(25, 100, std::string("TERM=") + term);
    ASSERT_TRUE(eventually([&] { return organ.ended(); })) << term;
    EXPECT_EQ(organ.status(), 2) << term;
    const std::string pane = organ.tmux("capture-pane -p -t organ");
    EXPECT_TRUE(contains(pane, "kavra: KAVRA needs a colour terminal")) << pane;
    EXPECT_TRUE(contains(pane, std::string("TERM=") + term)) << pane;
    // One line, and nothing drawn: no escape sequence reached the pane.
    EXPECT_EQ(organ.lines()[1], U"") << pane;
    EXPECT_FALSE(contains(organ.tmux("capture-pane -p -e -t organ"), "\x1b[")) << term;
    EXPECT_EQ(organ.settings_after(), organ.settings_before()) << term;
  }
}

}  // namespace
}  // namespace kavra::testing
