// The watcher of a device that can go away: a turn after each notice of the device and each
// wake, the notice drained so it does not wake the watcher again, and a stop that ends a
// wait without end.

#include "audio/device_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "realtime/wake_fd.h"

namespace kavra {
namespace {

// A watcher whose turns wait on `notice` without end, counting themselves.
struct CountedTurns : ::testing::Test {
  std::mutex mutex;
  std::condition_variable turned;
  int turns = 0;  // guarded by mutex
  WakeFd notice;
  DeviceWatcher watcher;

  void SetUp() override {
    watcher.start(mutex, [this](std::unique_lock<std::mutex>&) {
      ++turns;
      turned.notify_all();
      return DeviceWatcher::NextLook{notice.fd()};
    });
    wait_for_turns(1);
  }
  void wait_for_turns(int count) {
    std::unique_lock lock(mutex);
    turned.wait(lock, [&] { return turns >= count; });
  }
};

TEST_F(CountedTurns, EachNoticeAndEachWakeMakesOneTurn) {
  notice.raise();
  wait_for_turns(2);
  watcher.wake();
  wait_for_turns(3);
  // Drained, the notice does not wake the watcher again: the next turn is the next wake's.
  notice.raise();
  wait_for_turns(4);
  watcher.stop();
  const std::lock_guard lock(mutex);
  EXPECT_EQ(turns, 4);
}

TEST_F(CountedTurns, StoppingEndsAWaitWithoutEnd) {
  watcher.stop();
  EXPECT_FALSE(watcher.running());
  watcher.stop();  // again: nothing to do
}

}  // namespace
}  // namespace kavra
