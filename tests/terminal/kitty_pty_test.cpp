// The real binary on a pseudo-terminal that plays a kitty-protocol terminal: it answers
// the keyboard query, takes the pushed flags, and sends press, repeat and release events
// the way kitty encodes them. The notes must start and stop as on a PC keyboard.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "frontend/terminal/colours.h"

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
  explicit KittyTerminal(const std::string& transcript_path) : screen_(kRows, kColumns) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-kitty", 1);
      ::setenv("COLORTERM", "truecolor", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::setenv("KAVRA_TRANSCRIPT", transcript_path.c_str(), 1);
      ::unsetenv("TMUX");
      ::execl(KAVRA_BINARY, KAVRA_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~KittyTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads what the organ wrote for `seconds`, answering its queries as kitty would.
  void pump(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 10) > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[65536];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count > 0) {
          output_.append(buffer, static_cast<std::size_t>(count));
          screen_.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
          answer_queries();
        }
      }
    } while (std::chrono::steady_clock::now() < until);
  }
  bool pump_until(const std::function<bool()>& condition, double timeout_s = kPatience_s) {
    return eventually(
        [&] {
          pump(0.02);
          return condition();
        },
        timeout_s);
  }
  void send(const std::string& bytes) {
    [[maybe_unused]] const ssize_t written = ::write(master_, bytes.data(), bytes.size());
  }

  // The screen cell (row, column) of the organ, as this terminal shows it.
  EmulatedCell cell(int row, int column) const {
    return screen_.cell(kTop + row - 1, kLeft + column - 1);
  }
  bool shows(int row, int column, const std::string& text) const {
    return screen_.text(kTop + row - 1, kLeft + column - 1, static_cast<int>(utf32(text).size())) ==
           utf32(text);
  }

  // Waits for the organ to end; its exit status, or -1.
  int wait_for_exit(double timeout_s = kPatience_s) {
    int status = 0;
    const bool done = eventually(
        [&] {
          pump(0.01);
          return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        timeout_s);
    if (!done) return -1;
    exited_ = true;
    pump(0.05);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int pushed_flags() const { return flags_; }
  const std::string& output() const { return output_; }

 private:
  void answer_queries() {
    for (;;) {
      const std::size_t query = output_.find("\x1b[?u", scanned_);
      const std::size_t attributes = output_.find("\x1b[c", scanned_);
      const std::size_t push = output_.find("\x1b[>", scanned_);
      const std::size_t next = std::min({query, attributes, push});
      if (next == std::string::npos) return;
      if (next == query) {
        send("\x1b[?" + std::to_string(flags_) + "u");
        scanned_ = query + 4;
      } else if (next == attributes) {
        send("\x1b[?62;22c");
        scanned_ = attributes + 3;
      } else {
        const std::size_t end = output_.find('u', push);
        if (end == std::string::npos) return;
        flags_ = std::atoi(output_.substr(push + 3, end - push - 3).c_str());
        scanned_ = end + 1;
      }
    }
  }

  EmulatedTerminal screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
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
  ASSERT_TRUE(
      terminal.pump_until([&] { return terminal.shows(25, 30, "Press any key to play."); }));
  EXPECT_EQ(terminal.pushed_flags(), 15);

  // Space, pressed and released, leaves the welcome screen.
  terminal.send("\x1b[32u");
  terminal.send("\x1b[32;1:3u");
  ASSERT_TRUE(terminal.pump_until([&] { return terminal.shows(23, 69, "F3: Exit"); }));

  // Shift+Z: the sharp of the lowest C.
  terminal.send("\x1b[57441;2u");
  terminal.send("\x1b[122:90;2u");
  ASSERT_TRUE(terminal.pump_until(
      [&] { return contains(read_file(transcript), "play \"mbmlt32l1o0c#\""); }));
  const terminal::Rgb sharp_mark = terminal::rgb_of_colour_value(14);  // colour 6 on this screen
  auto sharp_marked = [&] {
    const EmulatedColour colour = terminal.cell(15, 7).background;
    return terminal::Rgb{colour.red, colour.green, colour.blue} == sharp_mark;
  };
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

TEST(KittyProtocolTerminal, CtrlCAsAKeyEventEndsPlay) {
  ScratchFolder folder;
  KittyTerminal terminal(folder.file("transcript"));
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(
      terminal.pump_until([&] { return terminal.shows(25, 30, "Press any key to play."); }));
  terminal.send("\x1b[57442;5u");  // Ctrl down
  terminal.send("\x1b[99;5u");     // c
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  EXPECT_TRUE(contains(read_file(folder.file("transcript")), "exit"));
}

}  // namespace
}  // namespace kavra::testing
