#include "audio/realtime_priority.h"

#include <unistd.h>

#include "realtime/realtime_scheduling.h"

namespace kavra {

bool RealtimePriority::raise_this_thread() {
  const pthread_t self = pthread_self();
  if (tried_ && pthread_equal(self, thread_) != 0) return realtime_;
  // A new callback thread (the device was opened again): try once on it.
  tried_ = true;
  thread_ = self;
  const pid_t id = ::gettid();
  realtime_ =
      runs_realtime(id) || (may_raise_ && take_realtime_scheduling(id, kSoundCallbackPriority));
  return realtime_;
}

}  // namespace kavra
