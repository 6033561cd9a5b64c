// The real binary on a pseudo-terminal that plays a kitty-protocol terminal: it answers
// the keyboard query, takes the pushed flags, and sends press, repeat and release events
// the way kitty encodes them. The notes must start and stop as on a PC keyboard.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "organ_on_a_pty.h"

namespace kavra::testing {
namespace {

constexpr int kRows = 30;
constexpr int kColumns = 100;
// The screen's cell (1, 1) in a 100x30 terminal.
constexpr int kTop = 3;
constexpr int kLeft = 11;

// A terminal on the master side of a pty, with the organ running on the other side.
class KittyTerminal {
 public:
  explicit KittyTerminal(const std::string& transcript_path,
                         const std::vector<std::string>& arguments = {})
      : organ_(kRows, kColumns,
               {{"TERM", "xterm-kitty"},
                {"COLORTERM", "truecolor"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"KAVRA_TRANSCRIPT", transcript_path}},
               "", arguments),
        screen_(kRows, kColumns) {
    // What the organ writes is shown, and its queries answered as kitty would.
    organ_.on_output([this](std::string_view bytes) {
      screen_.feed(bytes);
      answer_queries();
    });
  }

  bool started() const { return organ_.started(); }
  void pump(double seconds) { organ_.pump(seconds); }
  bool pump_until(const std::function<bool()>& condition, double timeout_s = kPatience_s) {
    return organ_.pump_until(condition, timeout_s);
  }
  void send(const std::string& bytes) { organ_.send(bytes); }

  // The screen cell (row, column) of the organ, as this terminal shows it.
  EmulatedCell cell(int row, int column) const {
    return screen_.cell(kTop + row - 1, kLeft + column - 1);
  }
  bool shows(int row, int column, const std::string& text) const {
    return screen_.text(kTop + row - 1, kLeft + column - 1, static_cast<int>(utf32(text).size())) ==
           utf32(text);
  }

  // Waits for the organ to end; its exit status, or -1.
  // Waits for the welcome screen; false when it does not come.
  bool shows_welcome() {
    return pump_until([&] { return shows(25, 30, "Press any key to play."); });
  }
  // Space, pressed and released, leaves the welcome screen; false when the play screen does
  // not come.
  bool space_into_play() {
    send("\x1b[32u");
    send("\x1b[32;1:3u");
    return pump_until([&] { return shows(23, 69, "F3: Exit"); });
  }
  int wait_for_exit(double timeout_s = kPatience_s) {
    const int status = organ_.wait_for_end(timeout_s);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Whether the black key right of the natural key at `column` shows the sharp mark: the
  // play screen's colour 6, palette value 14, which is 0xAAAA55.
  bool sharp_marked(int column) const {
    const EmulatedColour colour = cell(15, column).background;
    return colour.red == 0xAA && colour.green == 0xAA && colour.blue == 0x55;
  }
  // Whether the natural key at `column` shows the natural mark: colour 7, 0xAAAAAA, in
  // place of the drawn key's colour 15.
  bool natural_marked(int column) const {
    const EmulatedColour colour = cell(17, column).foreground;
    return colour.red == 0xAA && colour.green == 0xAA && colour.blue == 0xAA;
  }

  void send_signal(int signal_number) { organ_.send_signal(signal_number); }
  int pushed_flags() const { return flags_; }
  const std::string& output() const { return organ_.output(); }

 private:
  // Each query is passed before it is answered: sending pumps, which comes back here.
  void answer_queries() {
    const std::string& output = organ_.output();
    for (;;) {
      const std::size_t query = output.find("\x1b[?u", scanned_);
      const std::size_t attributes = output.find("\x1b[c", scanned_);
      const std::size_t push = output.find("\x1b[>", scanned_);
      const std::size_t next = std::min({query, attributes, push});
      if (next == std::string::npos) return;
      if (next == query) {
        scanned_ = query + 4;
        send("\x1b[?" + std::to_string(flags_) + "u");
      } else if (next == attributes) {
        scanned_ = attributes + 3;
        send("\x1b[?62;22c");
      } else {
        const std::size_t end = output.find('u', push);
        if (end == std::string::npos) return;
        flags_ = std::atoi(output.substr(push + 3, end - push - 3).c_str());
        scanned_ = end + 1;
      }
    }
  }

  OrganOnAPty organ_;
  EmulatedTerminal screen_;
  std::size_t scanned_ = 0;
  int flags_ = 0;
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(KittyProtocolTerminal, ShiftReleasedBeforeTheLetterAndNotesStartAndStopAsOnAPc) {
  ScratchFolder folder;
  const std::string transcript = folder.file("transcript");
  KittyTerminal terminal(transcript);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows_welcome());
  EXPECT_EQ(terminal.pushed_flags(), 15);

  ASSERT_TRUE(terminal.space_into_play());

  // Shift+Z: the sharp of the lowest C.
  terminal.send("\x1b[57441;2u");
  terminal.send("\x1b[122:90;2u");
  ASSERT_TRUE(terminal.pump_until(
      [&] { return contains(read_file(transcript), "play \"mbmlt32l1o0c#\""); }));
  auto sharp_marked = [&] { return terminal.sharp_marked(7); };
  ASSERT_TRUE(terminal.pump_until(sharp_marked));

  // Shift goes up first; the letter stays down and repeats (now unshifted). The repeats only
  // renew the note: no new note starts, the mark stays.
  terminal.send("\x1b[57441;1:3u");
  for (int i = 0; i < 5; ++i) {
    terminal.pump(0.05);
    terminal.send("\x1b[122;1:2u");
  }
  terminal.pump(0.1);
  EXPECT_TRUE(sharp_marked());
  EXPECT_EQ(count_of(read_file(transcript), " play "), 1u) << read_file(transcript);
  EXPECT_FALSE(contains(read_file(transcript), "silent"));

  // The letter goes up: the mark goes at once, the sound a second after the last repeat.
  terminal.send("\x1b[122;1:3u");
  EXPECT_TRUE(terminal.pump_until([&] { return !sharp_marked(); }));
  EXPECT_TRUE(terminal.pump_until([&] { return contains(read_file(transcript), "silent"); }));

  // A plain tap of a: one natural note, which stops on its own.
  terminal.send("\x1b[97u");
  terminal.send("\x1b[97;1:3u");
  EXPECT_TRUE(terminal.pump_until([&] {
    const std::string lines = read_file(transcript);
    return contains(lines, "play \"mbmlt32l1o1c\"") && count_of(lines, "silent") == 2;
  }));

  // F3, pressed and released, ends play; the flags are popped before the main screen.
  terminal.send("\x1b[13~");
  terminal.send("\x1b[13;1:3~");
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  const std::string& output = terminal.output();
  const std::size_t pop = output.rfind("\x1b[<u");
  const std::size_t main_screen = output.rfind("\x1b[?1049l");
  ASSERT_NE(pop, std::string::npos);
  ASSERT_NE(main_screen, std::string::npos);
  EXPECT_LT(pop, main_screen);
  EXPECT_TRUE(contains(read_file(transcript), "play \"mf\""));
}

// Shift+Z held when the terminal loses the focus: the keys released elsewhere are released
// here too, so the next key plays its natural note and Z's mark is gone.
TEST(KittyProtocolTerminal, FocusLostWhileShiftZIsHeldReleasesBoth) {
  ScratchFolder folder;
  const std::string transcript = folder.file("transcript");
  KittyTerminal terminal(transcript);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows_welcome());
  ASSERT_TRUE(terminal.space_into_play());

  terminal.send("\x1b[57441;2u");   // Shift down
  terminal.send("\x1b[122:90;2u");  // z down, with Shift
  ASSERT_TRUE(terminal.pump_until([&] { return terminal.sharp_marked(7); }));
  terminal.send("\x1b[O");  // focus out; neither release ever comes
  EXPECT_TRUE(terminal.pump_until([&] { return !terminal.sharp_marked(7); }));

  terminal.send("\x1b[97u");  // a, on coming back
  EXPECT_TRUE(terminal.pump_until(
      [&] { return contains(read_file(transcript), "play \"mbmlt32l1o1c\""); }));
  EXPECT_TRUE(terminal.pump_until([&] { return terminal.natural_marked(20); }));
  EXPECT_FALSE(terminal.sharp_marked(7));
  EXPECT_FALSE(terminal.sharp_marked(21)) << "no Shift held: a plays C, not C#";
  const std::string lines = read_file(transcript);
  EXPECT_FALSE(contains(lines, "o1c#")) << lines;
  EXPECT_EQ(count_of(lines, " play "), 2u) << lines;
  terminal.send("\x1b[97;1:3u");
  terminal.send("\x1b[13~");
  EXPECT_EQ(terminal.wait_for_exit(), 0);
}

// A key held when the organ is suspended (Ctrl+Z) may be released while it is stopped, and
// that release never comes: after `fg` the key is released here too and its mark is gone.
TEST(KittyProtocolTerminal, AKeyHeldThroughASuspendIsReleasedAfterFg) {
  ScratchFolder folder;
  const std::string transcript = folder.file("transcript");
  KittyTerminal terminal(transcript);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows_welcome());
  ASSERT_TRUE(terminal.space_into_play());

  terminal.send("\x1b[122u");  // z down; its release never comes
  ASSERT_TRUE(terminal.pump_until([&] { return terminal.natural_marked(6); }));
  terminal.send_signal(SIGTSTP);
  terminal.pump(0.3);
  terminal.send_signal(SIGCONT);
  EXPECT_TRUE(terminal.pump_until([&] { return terminal.shows(23, 69, "F3: Exit"); }))
      << "redrawn after fg";
  EXPECT_TRUE(terminal.pump_until([&] { return !terminal.natural_marked(6); }, 0.9))
      << "z is released well before the organ's own one-second stop";
  terminal.send("\x1b[13~");
  EXPECT_EQ(terminal.wait_for_exit(), 0);
}

TEST(KittyProtocolTerminal, HelpSaysThisTerminalReportsKeyRelease) {
  ScratchFolder folder;
  KittyTerminal terminal(folder.file("transcript"), {"--help"});
  ASSERT_TRUE(terminal.started());
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  const std::string& output = terminal.output();
  EXPECT_TRUE(contains(output, "Usage: kavra [--window] [--no-mouse]")) << output;
  EXPECT_TRUE(contains(
      output, "This terminal answers the kitty keyboard protocol: release is reported."))
      << output;
  EXPECT_FALSE(contains(output, "does not answer")) << output;
  EXPECT_EQ(count_of(output, "\x1b[<u"), count_of(output, "\x1b[>")) << "every push popped";
}

TEST(KittyProtocolTerminal, CtrlCAsAKeyEventEndsPlay) {
  ScratchFolder folder;
  KittyTerminal terminal(folder.file("transcript"));
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows_welcome());
  terminal.send("\x1b[57442;5u");  // Ctrl down
  terminal.send("\x1b[99;5u");     // c
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  EXPECT_TRUE(contains(read_file(folder.file("transcript")), "exit"));
}

}  // namespace
}  // namespace kavra::testing
