#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "realtime/wake_fd.h"

namespace kavra {

// The thread that watches a device which can go away and come back (the sound card, the
// JACK MIDI ports): each turn it looks at the device under its owner's lock (lost? back?
// the clock to keep meanwhile?), then waits, unlocked, for the device's notice descriptor
// (a server that tells of its going away), for a wake (the stop, or the owner asking for a
// look), or for the time the turn named, whichever comes first. While the device is away
// the owner tries it again every kReopenPeriod (ReopenTimer).
class DeviceWatcher {
 public:
  // How long a device that went away is left before it is tried again, and between tries.
  static constexpr std::chrono::milliseconds kReopenPeriod{200};

  // How a turn wants to wait for the next: on `notice_fd` (drained when it fires; -1 for
  // none) and at most `timeout` (negative: without end).
  struct NextLook {
    int notice_fd = -1;
    std::chrono::milliseconds timeout{-1};
  };
  // One look at the device, called with the owner's mutex held by `lock` (which it may
  // let go of meanwhile, to open a device, and takes again before it returns).
  using Turn = std::function<NextLook(std::unique_lock<std::mutex>& lock)>;

  // When to try a device that went away: at once at first, then kReopenPeriod after it
  // went and after each try.
  class ReopenTimer {
   public:
    using Clock = std::chrono::steady_clock;
    bool due(Clock::time_point now) const { return now >= next_; }
    // The device went away, or was just tried: the next try is a period on.
    void wait_from(Clock::time_point now) { next_ = now + kReopenPeriod; }
    // How long a wait lasts until the next try (0 once it is due).
    std::chrono::milliseconds left(Clock::time_point now) const;

   private:
    Clock::time_point next_ = Clock::now();
  };

  DeviceWatcher() = default;
  // Stops the thread (see stop()).
  ~DeviceWatcher() { stop(); }
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // Starts the thread, taking turns under `mutex` (which must outlive the thread) until
  // stopped.
  void start(std::mutex& mutex, Turn turn);
  bool running() const { return thread_.joinable(); }
  // Ends the thread after its turn; the caller must not hold the owner's mutex. Later calls
  // do nothing.
  void stop();
  // Makes the watcher take a turn now (from any thread; one write, no lock).
  void wake() const { wake_.raise(); }
  // A descriptor raised to wake the watcher, for a device's notices (a JACK client's).
  int wake_fd() const { return wake_.fd(); }

 private:
  void run(const Turn& turn);

  WakeFd wake_;
  bool stopping_ = false;  // guarded by the owner's mutex
  std::mutex* mutex_ = nullptr;
  std::thread thread_;
};

}  // namespace kavra
