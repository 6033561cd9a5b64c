/*
 * Wraps the Linux scheduler calls that make a thread real-time. RealtimeScheduling saves the
 * thread's policy and parameters before it asks for the change, and its destructor acts only if
 * that request succeeded.
 */
#include "realtime/realtime_scheduling.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace kavra {

bool runs_realtime(pid_t thread_id) {
  const int policy = ::sched_getscheduler(thread_id);
  if (policy < 0) return false;
  // The kernel reports the reset-on-fork flag within the policy, so it is masked off before
  // comparing.
  const int plain = policy & ~SCHED_RESET_ON_FORK;
  return plain == SCHED_FIFO || plain == SCHED_RR;
}

bool take_realtime_scheduling(pid_t thread_id, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  if (::sched_setscheduler(thread_id, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
    return true;
  }
  // Without privilege, an rtprio limit below `priority` still grants as much as it allows.
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
  // With a limit of 5 and a priority of 10, the second attempt asks for 5.
  param.sched_priority =
      static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(priority)));
  return ::sched_setscheduler(thread_id, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

RealtimeScheduling::RealtimeScheduling(int priority) : thread_id_(::gettid()) {
  policy_before_ = ::sched_getscheduler(thread_id_);
  // Without a complete saved state nothing is changed, and taken_ stays false.
  if (policy_before_ < 0 || ::sched_getparam(thread_id_, &param_before_) != 0) return;
  if (runs_realtime(thread_id_)) return;  // a caller's own choice
  taken_ = take_realtime_scheduling(thread_id_, priority);
}

RealtimeScheduling::~RealtimeScheduling() {
  if (taken_) ::sched_setscheduler(thread_id_, policy_before_, &param_before_);
}

}  // namespace kavra
