// Bad input on the terminal never breaks the organ: the real binary on a pseudo-terminal is
// fed random bytes, or has its terminal shrunk to a single cell and grown back, and must
// still play, end on F3 (or SIGTERM) and hand the terminal back as it found it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "end_to_end_support.h"

namespace kavra::testing {
namespace {

constexpr int kRows = 30;
constexpr int kColumns = 100;

// The organ on the slave side of a pty whose master this test holds; the slave stays open
// here too, so its settings can be read after the organ is gone.
class OrganOnAPty {
 public:
  explicit OrganOnAPty(const ScratchFolder& scratch)
      : transcript_path_(scratch.file("transcript")), error_path_(scratch.file("stderr")) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &settings_before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      const int error_fd = ::open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(error_fd, STDERR_FILENO);
      ::close(master_);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::setenv("KAVRA_TRANSCRIPT", transcript_path_.c_str(), 1);
      ::unsetenv("TMUX");
      ::execl(KAVRA_BINARY, KAVRA_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~OrganOnAPty() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  bool started() const { return pid_ > 0; }

  // Reads what the organ wrote for `seconds`, answering nothing (a terminal without the
  // kitty keyboard protocol).
  void pump(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 5) > 0 && (in.revents & POLLIN) != 0) {
        char buffer[65536];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count > 0) output_.append(buffer, static_cast<std::size_t>(count));
      }
    } while (std::chrono::steady_clock::now() < until);
  }

  // Writes `bytes`, reading the organ's output meanwhile so neither side blocks.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd fds[2] = {{master_, POLLOUT, 0}, {master_, POLLIN, 0}};
      ::poll(fds, 2, 10);
      if ((fds[1].revents & POLLIN) != 0) pump(0);
      if ((fds[0].revents & POLLOUT) == 0) continue;
      const ssize_t done = ::write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 256));
      if (done > 0) bytes.remove_prefix(static_cast<std::size_t>(done));
    }
  }

  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends the organ SIGWINCH
  }

  void terminate() { ::kill(pid_, SIGTERM); }

  // Types F3 every half second until the organ ends; its wait status, or -1.
  int end_with_f3() {
    int status = -1;
    const bool ended = eventually(
        [&] {
          send("\x1bOR");
          pump(0.5);
          return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        kPatience_s);
    return finish(ended, status);
  }

  int wait_for_end() {
    int status = -1;
    const bool ended = eventually(
        [&] {
          pump(0.02);
          return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        kPatience_s);
    return finish(ended, status);
  }

  void expect_terminal_restored() const {
    termios after{};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, settings_before_.c_iflag);
    EXPECT_EQ(after.c_oflag, settings_before_.c_oflag);
    EXPECT_EQ(after.c_lflag, settings_before_.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, settings_before_.c_cc, sizeof after.c_cc), 0);
    // The last screen modes turned on are turned off again after them.
    const std::size_t entered = output_.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(output_.find("\x1b[?25h", entered), std::string::npos) << "cursor shown";
    EXPECT_NE(output_.find("\x1b[?7h", entered), std::string::npos) << "autowrap on";
    EXPECT_NE(output_.find("\x1b[?1003l", entered), std::string::npos) << "mouse reports off";
    EXPECT_NE(output_.find("\x1b[?1049l", entered), std::string::npos) << "main screen";
  }

  const std::string& output() const { return output_; }
  std::string transcript() const { return read_file(transcript_path_); }
  std::string errors() const { return read_file(error_path_); }

 private:
  int finish(bool ended, int status) {
    if (!ended) return -1;
    ended_ = true;
    pump(0.05);
    return status;
  }

  std::string transcript_path_;
  std::string error_path_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios settings_before_{};
  std::string output_;
};

// Random bytes but Ctrl+C and Ctrl+Z, which would end or suspend the organ halfway.
std::string RandomInput(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  while (out.size() < count) {
    const char c = static_cast<char>(byte(random));
    if (c != '\x03' && c != '\x1a') out += c;
  }
  return out;
}

struct RandomCase {
  unsigned seed;
  bool end_by_signal;
};

class RandomBytesOnTheTerminal : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomBytesOnTheTerminal, NeitherBreakNorKeepTheOrganAndTheTerminalComesBack) {
  ScratchFolder scratch;
  OrganOnAPty organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.pump(0.5);
  // In chunks of every size, some of them split in the middle of a sequence.
  const std::string input = RandomInput(GetParam().seed, 64 * 1024);
  std::mt19937 random(GetParam().seed + 1);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 700)(random);
    organ.send(std::string_view(input).substr(at, chunk));
    organ.pump(0.002);
    at += chunk;
  }
  organ.pump(0.3);
  EXPECT_TRUE(contains(organ.transcript(), " play ")) << "the random keys played notes";

  if (GetParam().end_by_signal) {
    organ.terminate();
    const int status = organ.wait_for_end();
    ASSERT_NE(status, -1) << "the organ did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  } else {
    const int status = organ.end_with_f3();
    ASSERT_NE(status, -1) << "the organ did not end on F3";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(contains(organ.transcript(), " exit"));
  }
  organ.expect_terminal_restored();
  EXPECT_EQ(organ.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBytesOnTheTerminal,
                         ::testing::Values(RandomCase{1, false}, RandomCase{2, false},
                                           RandomCase{3, true}));

TEST(TerminalResize, ShrunkToOneCellAndGrownBackTheOrganRedrawsAndPlaysOn) {
  ScratchFolder scratch;
  OrganOnAPty organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.pump(0.5);
  organ.send(" ");  // past the welcome screen
  organ.pump(0.5);

  const std::size_t full_size = organ.output().size();
  organ.resize(1, 1);
  organ.pump(0.3);
  const std::size_t shrunk = organ.output().size();
  // The request to enlarge the terminal, cut to its one column.
  EXPECT_NE(organ.output().substr(full_size).find("\x1b[1;1HK"), std::string::npos);
  // Through sizes no terminal should have, and back.
  for (const auto& [rows, columns] : {std::pair{0, 0}, {1, 200}, {200, 1}, {24, 79}, {1, 1}}) {
    organ.resize(rows, columns);
    organ.pump(0.1);
  }
  organ.resize(kRows, kColumns);
  organ.pump(0.5);
  const std::string after = organ.output().substr(shrunk);
  EXPECT_NE(after.find("F3: Exit"), std::string::npos) << "the play screen is drawn again";

  organ.send("z");
  organ.pump(0.3);
  EXPECT_TRUE(contains(organ.transcript(), "play \"mbmlt32l1o0c\"")) << organ.transcript();
  const int status = organ.end_with_f3();
  ASSERT_NE(status, -1) << "the organ did not end on F3";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  organ.expect_terminal_restored();
  EXPECT_EQ(organ.errors(), "");
}

}  // namespace
}  // namespace kavra::testing
