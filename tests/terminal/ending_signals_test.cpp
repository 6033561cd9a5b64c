// How a second SIGTERM or SIGHUP is taken: the same request sent again, or one while play
// is being left, waits for the way out; one to a program that does not get out ends it at
// once, after the at-once hooks. Each case runs in a child process of its own.

#include "frontend/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace kavra {
namespace {

void say_all_off(void*) {
  const char text[] = "all-off sent\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
}

// Raises `signal_number` twice: the first taken before the second when `taken`, and play
// being left between them when `leaving`; exits 0 when the process outlived both and the
// first was noted.
[[noreturn]] void asked_twice(int signal_number, bool taken, bool leaving) {
  const EndingSignals signals;
  EndingSignals::set_at_once_hook(EndingSignals::Hook::kMidi, &say_all_off, nullptr);
  ::raise(signal_number);
  int noted = 0;
  if (taken) noted = EndingSignals::take().ending;
  if (leaving) EndingSignals::leaving();
  ::raise(signal_number);
  if (!taken) noted = EndingSignals::take().ending;
  std::_Exit(noted == signal_number ? 0 : 6);
}

TEST(EndingSignalsDeathTest, ASecondRequestSoonOrWhilePlayIsLeftWaitsForTheWayOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // Before the host took the first: tmux and the closed terminal both send SIGHUP.
    EXPECT_EXIT(asked_twice(signal_number, false, false), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(asked_twice(signal_number, true, true), ::testing::ExitedWithCode(0), "^$");
  }
}

TEST(EndingSignalsDeathTest, ASecondRequestToAProgramThatDoesNotGetOutEndsItAfterTheHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(asked_twice(signal_number, true, false), ::testing::KilledBySignal(signal_number),
                "^all-off sent\n$");
  }
}

}  // namespace
}  // namespace kavra
