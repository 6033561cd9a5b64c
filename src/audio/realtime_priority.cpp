#include "audio/realtime_priority.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "realtime/realtime_scheduling.h"

namespace kavra {

namespace {

bool turned_off() {
  const char* setting = std::getenv("KAVRA_AUDIO_REALTIME");
  return setting != nullptr && std::strcmp(setting, "0") == 0;
}

}  // namespace

bool RealtimePriority::raise_this_thread() {
  const pthread_t self = pthread_self();
  if (tried_ && pthread_equal(self, thread_) != 0) return realtime_;
  // A new callback thread (the device was opened again): try once on it.
  tried_ = true;
  thread_ = self;
  const pid_t id = ::gettid();
  realtime_ =
      runs_realtime(id) || (!turned_off() && take_realtime_scheduling(id, kSoundCallbackPriority));
  return realtime_;
}

}  // namespace kavra
