#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace kavra {

// Tells a stream whose callbacks have stopped coming: some drivers (SDL's pipewire among
// them) never mark a device lost when its server dies, the callbacks just end. A stream
// that has called back and then not for a long while is as good as gone. Noted from the
// device's thread; asked from any thread.
class CallbackStall {
 public:
  using Clock = std::chrono::steady_clock;

  // Notes a callback now.
  void note() { note_at(Clock::now()); }
  // The same at a given time, for tests.
  void note_at(Clock::time_point now) {
    last_callback_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  }
  // Forgets the callbacks so far, as when a device is opened again: a stream that has not
  // started yet has not stalled.
  void restart() { last_callback_.store(kNever, std::memory_order_relaxed); }

  // When the last callback came, if one came since the last restart().
  std::optional<Clock::time_point> last_callback() const {
    const Clock::rep last = last_callback_.load(std::memory_order_relaxed);
    if (last == kNever) return std::nullopt;
    return Clock::time_point(Clock::duration(last));
  }

  // True when a callback came and none has come for more than `limit` by `now`.
  bool stalled_at(Clock::time_point now, Clock::duration limit) const {
    const Clock::rep last = last_callback_.load(std::memory_order_relaxed);
    return last != kNever && now - Clock::time_point(Clock::duration(last)) > limit;
  }

 private:
  static constexpr Clock::rep kNever = -1;
  std::atomic<Clock::rep> last_callback_{kNever};
};

}  // namespace kavra
