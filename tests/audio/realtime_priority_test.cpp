// The callback thread is raised to realtime where the process may do so, a thread that is
// already realtime (a sound server's own, at a higher priority) is never lowered, and
// one made not to raise (KAVRA_AUDIO_REALTIME=0) leaves the thread as it is.

#include "audio/realtime_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "realtime/realtime_scheduling.h"

namespace kavra {
namespace {

struct Scheduling {
  int policy = SCHED_OTHER;
  int priority = 0;
};

// Runs one callback's raise on a fresh thread that starts with `start`; what it ends with.
Scheduling after_a_raise(const Scheduling& start, bool& refused, bool may_raise = true) {
  Scheduling after;
  std::thread([&] {
    sched_param parameters{};
    parameters.sched_priority = start.priority;
    refused = pthread_setschedparam(pthread_self(), start.policy, &parameters) != 0;
    RealtimePriority priority(may_raise);
    priority.raise_this_thread();
    priority.raise_this_thread();  // a second callback on the same thread changes nothing
    sched_param now{};
    after.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_getparam(0, &now);
    after.priority = now.sched_priority;
  }).join();
  return after;
}

TEST(RealtimePriority, RaisesOrdinaryThreadsAndNeverLowersARealtimeOne) {
  struct Case {
    const char* what;
    Scheduling start;
    bool turned_off;
    Scheduling expected;
  };
  const std::vector<Case> cases = {
      {"an ordinary thread", {SCHED_OTHER, 0}, false, {SCHED_FIFO, kSoundCallbackPriority}},
      {"a server's realtime thread", {SCHED_FIFO, 88}, false, {SCHED_FIFO, 88}},
      {"a round-robin thread", {SCHED_RR, 5}, false, {SCHED_RR, 5}},
      {"turned off", {SCHED_OTHER, 0}, true, {SCHED_OTHER, 0}},
  };
  // Whether this process may take realtime scheduling at all (root, CAP_SYS_NICE, rtprio).
  bool refused = false;
  after_a_raise({SCHED_FIFO, 1}, refused);
  if (refused) GTEST_SKIP() << "this process may not take realtime scheduling here";
  for (const Case& c : cases) {
    const Scheduling after = after_a_raise(c.start, refused, !c.turned_off);
    EXPECT_EQ(after.policy, c.expected.policy) << c.what;
    EXPECT_EQ(after.priority, c.expected.priority) << c.what;
  }
}

}  // namespace
}  // namespace kavra
