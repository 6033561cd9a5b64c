#pragma once

#include <sched.h>
#include <sys/types.h>

namespace kavra {

// The priorities KAVRA's threads ask for, all below the sound servers' own threads
// (PipeWire's 88, JACK's 70 and up) and above everything ordinary.
// The sound card's callback thread, which must never let the device run dry.
inline constexpr int kSoundCallbackPriority = 20;
// JACK's own default priority for its clients' process threads, which carry the cycles.
inline constexpr int kMidiCyclePriority = 10;
// Below it, the threads that answer MIDI input (the program's, and what wakes it), so they
// never hold up the cycle that carries their notes.
inline constexpr int kMidiAnswerPriority = 5;

// Whether the thread `thread_id` (a gettid()) runs with a real-time policy now.
bool runs_realtime(pid_t thread_id);

// Puts the thread on SCHED_FIFO at `priority`, or at the highest that the process's
// RLIMIT_RTPRIO grants when that is lower; threads it starts later begin on the ordinary
// scheduler (SCHED_RESET_ON_FORK). False, with nothing changed, where not permitted.
bool take_realtime_scheduling(pid_t thread_id, int priority);

// Real-time scheduling (SCHED_FIFO at `priority`) for the calling thread while this lives,
// where the system permits it (root, CAP_SYS_NICE or an RLIMIT_RTPRIO grant); refused, the
// thread runs on as it was. On a busy machine the ordinary scheduler can leave a woken
// thread waiting for milliseconds, longer than a MIDI cycle; a real-time thread runs at
// once. A thread that is real-time already is left as it is. The destructor puts the
// thread back as it found it.
class RealtimeScheduling {
 public:
  explicit RealtimeScheduling(int priority);
  ~RealtimeScheduling();
  RealtimeScheduling(const RealtimeScheduling&) = delete;
  RealtimeScheduling& operator=(const RealtimeScheduling&) = delete;

  // Whether this raised the thread, which then runs real-time.
  bool taken() const { return taken_; }

 private:
  pid_t thread_id_;
  int policy_before_ = SCHED_OTHER;
  sched_param param_before_{};
  bool taken_ = false;
};

}  // namespace kavra
