// The terminal is put back exactly on the ways out that end the process at once from a
// signal handler: fatal signals, SIGQUIT, and a second SIGTERM or SIGHUP (the first is
// noted for the front-end's one way out, way_out_test.cpp). Run in a forked child on a
// pseudo-terminal of our own; the settings belong to the terminal, so the parent sees
// what the child left (the death tests fork without exec, so the child uses our pty).

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "frontend/ending_signals.h"
#include "frontend/terminal/tty.h"

namespace kavra::terminal {
namespace {

class TtyRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  std::string written() {
    std::string bytes;
    char buffer[4096];
    pollfd in{master_, POLLIN, 0};
    while (::poll(&in, 1, 50) > 0) {
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  void expect_settings_restored() {
    termios after{};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cflag, before_.c_cflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
  }

  // The restore sequence, in its order, after the modes went on.
  void expect_screen_restored(const std::string& bytes) {
    const std::size_t entered = bytes.find("\x1b[?1049h");
    const std::size_t pop = bytes.find("\x1b[<u", entered);
    const std::size_t cursor = bytes.find("\x1b[?25h", pop);
    const std::size_t main_screen = bytes.find("\x1b[?1049l", cursor);
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(pop, std::string::npos);
    EXPECT_NE(cursor, std::string::npos);
    EXPECT_NE(main_screen, std::string::npos);
    EXPECT_NE(bytes.find("\x1b[?1003l"), std::string::npos);
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

// Enters with the mouse and the kitty keyboard flags, or ends the child with status 3.
void enter_with_everything(Tty& tty) {
  std::string error;
  if (!tty.enter(true, error)) std::_Exit(3);
  tty.push_keyboard_flags(15);
}

[[noreturn]] void enter_and_die_of(int fd, int signal_number) {
  Tty tty(fd, fd);
  enter_with_everything(tty);
  ::raise(signal_number);
  std::_Exit(4);
}

// SIGABRT stands for the fatal signals here: the sanitizers keep SIGSEGV, SIGBUS and SIGFPE
// for their own reports.
TEST_F(TtyRestore, FatalSignalRestoresThenTakesItsDefaultAction) {
  EXPECT_EXIT(enter_and_die_of(slave_, SIGABRT), ::testing::KilledBySignal(SIGABRT), "");
  expect_settings_restored();
  expect_screen_restored(written());
}

TEST_F(TtyRestore, QuitSignalRestoresThenTakesItsDefaultAction) {
  EXPECT_EXIT(enter_and_die_of(slave_, SIGQUIT), ::testing::KilledBySignal(SIGQUIT), "");
  expect_settings_restored();
  expect_screen_restored(written());
}

[[noreturn]] void enter_and_get_asked_twice(int fd, int signal_number) {
  const EndingSignals signals;  // held for the whole of play, as the live run holds them
  Tty tty(fd, fd);
  enter_with_everything(tty);
  ::raise(signal_number);
  // The first is only noted: play ends through the front-end's way out.
  if (tty.take_signals().ending != signal_number) std::_Exit(6);
  ::raise(signal_number);
  std::_Exit(4);
}

// A program that does not get out after the first SIGTERM or SIGHUP goes on the second.
TEST_F(TtyRestore, SecondTerminationRequestRestoresThenTakesItsDefaultAction) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    EXPECT_EXIT(enter_and_get_asked_twice(slave_, signal_number),
                ::testing::KilledBySignal(signal_number), "");
    expect_settings_restored();
    expect_screen_restored(written());
  }
}

[[noreturn]] void enter_twice_and_die_of(int fd, int signal_number) {
  Tty tty(fd, fd);
  enter_with_everything(tty);
  // A second Tty on the same terminal is refused, and must not touch the first one's
  // record of what to restore.
  Tty second(fd, fd);
  std::string error;
  if (second.enter_raw(error)) std::_Exit(5);
  ::raise(signal_number);
  std::_Exit(4);
}

TEST_F(TtyRestore, RefusedSecondEnterLeavesTheFirstOnesRestoreWhole) {
  EXPECT_EXIT(enter_twice_and_die_of(slave_, SIGQUIT), ::testing::KilledBySignal(SIGQUIT), "");
  expect_settings_restored();
  expect_screen_restored(written());
}

TEST_F(TtyRestore, NotedSignalsWaitForTheFrontEnd) {
  {
    const EndingSignals ending;  // held for the whole of play, as the live run holds them
    Tty tty(slave_, slave_);
    std::string error;
    ASSERT_TRUE(tty.enter(true, error)) << error;
    ::raise(SIGWINCH);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    tty.wait_for_input(1.0);  // woken at once by the signals
    const Tty::Signals signals = tty.take_signals();
    EXPECT_TRUE(signals.resized);
    EXPECT_TRUE(signals.interrupted);
    EXPECT_FALSE(signals.stop);
    EXPECT_EQ(signals.ending, SIGHUP);
    const Tty::Signals again = tty.take_signals();
    EXPECT_FALSE(again.resized);
    EXPECT_EQ(again.ending, 0);
    tty.leave();
  }
  expect_settings_restored();
  // Play left, the handlers are gone: SIGINT would end the process again.
  struct sigaction action {};
  ::sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace kavra::terminal
