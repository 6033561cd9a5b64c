#include "frontend/window/midi_wake.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "realtime/realtime_scheduling.h"

namespace kavra::window {

MidiWake::MidiWake(int input_ready_fd, std::uint32_t event_type)
    : input_ready_fd_(input_ready_fd), event_type_(event_type) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

MidiWake::~MidiWake() {
  stop_.raise();
  thread_.join();
}

void MidiWake::run() const {
  // It stands between MIDI input and the program's thread: it answers as promptly.
  const RealtimeScheduling prompt(kMidiAnswerPriority);
  for (;;) {
    pollfd fds[2] = {{input_ready_fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // Reading the eventfd here lowers it, so one arrival makes one event; the host drains
    // the messages themselves (and lowers it again) when the event reaches it.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(input_ready_fd_, &count, sizeof count);
    SDL_Event event{};
    event.type = event_type_;
    SDL_PushEvent(&event);
  }
}

}  // namespace kavra::window
