#pragma once

#include <pthread.h>
#include <sys/types.h>

namespace kavra {

// Gives the sound card's callback thread a realtime scheduling priority, so a busy machine
// does not leave it waiting behind ordinary threads while the device runs dry. SDL asks
// for the same only through rtkit on D-Bus, which many machines lack; where the process
// may set it itself (root, or a RLIMIT_RTPRIO such as an audio group's), this does. A
// thread that is already realtime (a sound server's own, as PipeWire's) is left as it is,
// and where it is not permitted the thread keeps the priority it has; made with `may_raise`
// false (KAVRA_AUDIO_REALTIME=0) it never asks. Called on the callback's thread at each
// callback; cheap after the first.
class RealtimePriority {
 public:
  explicit RealtimePriority(bool may_raise = true) : may_raise_(may_raise) {}

  // Raises the calling thread once; true while it runs with a realtime policy.
  bool raise_this_thread();

 private:
  bool may_raise_ = true;
  bool tried_ = false;
  bool realtime_ = false;
  pthread_t thread_{};  // compared at each callback: no system call
};

}  // namespace kavra
