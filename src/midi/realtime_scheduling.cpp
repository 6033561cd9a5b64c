#include "midi/realtime_scheduling.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace kavra {

RealtimeScheduling::RealtimeScheduling(int priority) : thread_id_(::gettid()) {
  policy_before_ = ::sched_getscheduler(thread_id_);
  if (policy_before_ < 0 || ::sched_getparam(thread_id_, &param_before_) != 0) return;
  // Already real-time (a caller's own choice): left as it is.
  if ((policy_before_ & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) return;
  sched_param param{};
  param.sched_priority = priority;
  taken_ = ::sched_setscheduler(thread_id_, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
  // Without privilege, an rtprio limit below `priority` still grants as much as it allows.
  rlimit limit{};
  if (taken_ || ::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return;
  param.sched_priority =
      static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(priority)));
  taken_ = ::sched_setscheduler(thread_id_, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

RealtimeScheduling::~RealtimeScheduling() {
  if (taken_) ::sched_setscheduler(thread_id_, policy_before_, &param_before_);
}

}  // namespace kavra
