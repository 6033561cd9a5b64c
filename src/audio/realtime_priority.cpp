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
  const pid_t self = ::gettid();
  if (tried_ && self == thread_id_) return realtime_;
  // A new callback thread (the device was opened again): try once on it.
  tried_ = true;
  thread_id_ = self;
  realtime_ = runs_realtime(self) ||
              (!turned_off() && take_realtime_scheduling(self, kSoundCallbackPriority));
  return realtime_;
}

}  // namespace kavra
