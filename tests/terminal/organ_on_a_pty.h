#pragma once

// The real binary on the slave side of a pseudo-terminal whose master the test holds, for
// the tests that play a terminal themselves. The slave stays open here too, so its
// settings can be read after the organ is gone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "end_to_end_support.h"

namespace kavra::testing {

class OrganOnAPty {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts the organ in a `rows` x `columns` terminal with `environment` added to this
  // process's (TMUX removed, so the organ does not take itself for being in tmux). Its
  // standard error goes to `error_path`, or to the terminal when that is empty; it gets
  // `arguments` on its command line. With `child_main`, the child runs that function (in
  // this test program, forked) and exits with what it returns, instead of the binary.
  OrganOnAPty(int rows, int columns, const Environment& environment,
              const std::string& error_path = "", const std::vector<std::string>& arguments = {},
              const std::function<int()>& child_main = {}) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &settings_before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      if (error_path.empty()) {
        ::dup2(slave_, STDERR_FILENO);
      } else {
        const int error_fd = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(error_fd, STDERR_FILENO);
      }
      ::close(master_);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::unsetenv("TMUX");
      if (child_main) ::_exit(child_main());
      std::vector<char*> argv{const_cast<char*>(KAVRA_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(KAVRA_BINARY, argv.data());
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
  OrganOnAPty(const OrganOnAPty&) = delete;
  OrganOnAPty& operator=(const OrganOnAPty&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Called with each piece of output as it is read (a terminal emulator, query answers).
  void on_output(std::function<void(std::string_view)> handler) { on_output_ = std::move(handler); }

  // Reads what the organ writes for `seconds` (at least once).
  void pump(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 5) > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[65536];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count > 0) {
          output_.append(buffer, static_cast<std::size_t>(count));
          if (on_output_) on_output_(std::string_view(buffer, static_cast<std::size_t>(count)));
        }
      }
    } while (std::chrono::steady_clock::now() < until);
  }

  // Pumps until `condition` holds; false when `timeout_s` passed first.
  bool pump_until(const std::function<bool()>& condition, double timeout_s = kPatience_s) {
    return eventually(
        [&] {
          pump(0.02);
          return condition();
        },
        timeout_s);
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
  void send_signal(int signal_number) { ::kill(pid_, signal_number); }
  // Closes the terminal's master side, and this side's copy of the slave: the terminal is
  // gone for the organ (it is hung up).
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }

  // Pumps until the organ has ended; its wait status, or -1 when `timeout_s` passed first.
  int wait_for_end(double timeout_s = kPatience_s) {
    return wait_for_end_while([] {}, timeout_s);
  }
  // The same, doing `step` before each look (typing a key again, say).
  int wait_for_end_while(const std::function<void()>& step, double timeout_s = kPatience_s) {
    int status = -1;
    const bool ended = eventually(
        [&] {
          step();
          pump(0.02);
          return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        timeout_s);
    if (!ended) return -1;
    ended_ = true;
    pump(0.05);
    return status;
  }

  // The terminal's settings are as they were before the organ started, and the last screen
  // modes the organ turned on are turned off again after them.
  void expect_terminal_restored() const {
    termios after{};
    ASSERT_TRUE(settings_now(after));
    EXPECT_EQ(after.c_iflag, settings_before_.c_iflag);
    EXPECT_EQ(after.c_oflag, settings_before_.c_oflag);
    EXPECT_EQ(after.c_lflag, settings_before_.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, settings_before_.c_cc, sizeof after.c_cc), 0);
    const std::size_t entered = output_.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(output_.find("\x1b[?25h", entered), std::string::npos) << "cursor shown";
    EXPECT_NE(output_.find("\x1b[?7h", entered), std::string::npos) << "autowrap on";
    EXPECT_NE(output_.find("\x1b[?1003l", entered), std::string::npos) << "mouse reports off";
    EXPECT_NE(output_.find("\x1b[?1049l", entered), std::string::npos) << "main screen";
  }

  // The terminal's settings now (false when they cannot be read), and as they were before
  // the organ started.
  bool settings_now(termios& now) const { return ::tcgetattr(slave_, &now) == 0; }
  const termios& settings_before() const { return settings_before_; }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios settings_before_{};
  std::string output_;
  std::function<void(std::string_view)> on_output_;
};

}  // namespace kavra::testing
