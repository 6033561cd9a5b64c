#include "audio/realtime_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kavra {

namespace {

bool turned_off() {
  const char* setting = std::getenv("KAVRA_AUDIO_REALTIME");
  return setting != nullptr && std::strcmp(setting, "0") == 0;
}

bool is_realtime(int policy) {
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Sets SCHED_FIFO at `priority`, or at the highest the process's limit allows when that
// is lower; false when not permitted.
bool set_fifo(int priority) {
  sched_param parameters{};
  parameters.sched_priority = priority;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
  parameters.sched_priority =
      static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(priority)));
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

}  // namespace

bool RealtimePriority::raise_this_thread() {
  const pthread_t self = pthread_self();
  if (tried_ && pthread_equal(self, thread_) != 0) return realtime_;
  // A new callback thread (the device was opened again): try once on it.
  tried_ = true;
  thread_ = self;
  int policy = SCHED_OTHER;
  sched_param now{};
  pthread_getschedparam(self, &policy, &now);
  realtime_ = is_realtime(policy) || (!turned_off() && set_fifo(kPriority));
  return realtime_;
}

}  // namespace kavra
