// Real-time scheduling for the thread that answers MIDI, and only for it.

#include "realtime/realtime_scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace kavra {
namespace {

int policy_of_this_thread() {
  return ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

// Threads started while it is held (the sound card's, a take's writer) must not inherit
// it, and the thread is put back as it was.
TEST(RealtimeScheduling, RaisesOnlyTheCallingThreadAndPutsItBack) {
  ASSERT_EQ(policy_of_this_thread(), SCHED_OTHER);
  {
    const RealtimeScheduling raised(kMidiAnswerPriority);
    if (!raised.taken()) GTEST_SKIP() << "real-time scheduling is not permitted here";
    EXPECT_EQ(policy_of_this_thread(), SCHED_FIFO);
    int started_thread_policy = -1;
    std::thread([&] { started_thread_policy = policy_of_this_thread(); }).join();
    EXPECT_EQ(started_thread_policy, SCHED_OTHER);
  }
  EXPECT_EQ(policy_of_this_thread(), SCHED_OTHER);
}

// A thread that is real-time already keeps its own policy and priority.
TEST(RealtimeScheduling, LeavesAThreadThatIsRealTimeAlreadyAsItIs) {
  sched_param param{};
  param.sched_priority = 3;
  if (::sched_setscheduler(0, SCHED_RR, &param) != 0) {
    GTEST_SKIP() << "real-time scheduling is not permitted here";
  }
  {
    const RealtimeScheduling raised(kMidiAnswerPriority);
    EXPECT_FALSE(raised.taken());
  }
  EXPECT_EQ(policy_of_this_thread(), SCHED_RR);
  sched_param now{};
  ASSERT_EQ(::sched_getparam(0, &now), 0);
  EXPECT_EQ(now.sched_priority, 3);
  param.sched_priority = 0;
  ::sched_setscheduler(0, SCHED_OTHER, &param);
}

}  // namespace
}  // namespace kavra
