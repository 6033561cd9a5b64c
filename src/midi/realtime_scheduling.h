#pragma once

#include <sched.h>
#include <sys/types.h>

namespace kavra {

// JACK's own default priority for its clients' process threads, which carry the cycles.
inline constexpr int kMidiCyclePriority = 10;
// Below it, the threads that answer MIDI input (the program's, and what wakes it), so they
// never hold up the cycle that carries their notes.
inline constexpr int kMidiAnswerPriority = 5;

// Real-time scheduling (SCHED_FIFO at `priority`) for the calling thread while this lives,
// where the system permits it (root, CAP_SYS_NICE or an RLIMIT_RTPRIO grant); refused, the
// thread runs on as it was. On a busy machine the ordinary scheduler can leave a woken
// thread waiting for milliseconds, longer than a MIDI cycle; a real-time thread runs at
// once. Threads it starts meanwhile begin on the ordinary scheduler (SCHED_RESET_ON_FORK),
// so only this one is raised. The destructor puts the thread back as it found it.
class RealtimeScheduling {
 public:
  explicit RealtimeScheduling(int priority);
  ~RealtimeScheduling();
  RealtimeScheduling(const RealtimeScheduling&) = delete;
  RealtimeScheduling& operator=(const RealtimeScheduling&) = delete;

  // Whether the thread runs real-time now.
  bool taken() const { return taken_; }

 private:
  pid_t thread_id_;
  int policy_before_ = SCHED_OTHER;
  sched_param param_before_{};
  bool taken_ = false;
};

}  // namespace kavra
