#pragma once

#include <SDL.h>

#include <cstdint>
#include <thread>

#include "realtime/wake_fd.h"

namespace kavra::window {

// Wakes the window host's SDL wait when MIDI input arrives: a thread of its own sleeps in
// poll() on the MIDI session's input-ready fd and pushes one SDL event of `event_type` each
// time it becomes readable (SDL_PushEvent may be called from any thread). The host takes the
// MIDI input itself when the event comes, at its poll point. The thread starts with every
// signal blocked, so no signal handler runs on it, and with real-time scheduling where the
// system permits, as the program's thread; the destructor stops and joins it.
class MidiWake {
 public:
  MidiWake(int input_ready_fd, std::uint32_t event_type);
  ~MidiWake();
  MidiWake(const MidiWake&) = delete;
  MidiWake& operator=(const MidiWake&) = delete;

 private:
  void run() const;

  int input_ready_fd_;
  std::uint32_t event_type_;
  WakeFd stop_;
  std::thread thread_;
};

}  // namespace kavra::window
