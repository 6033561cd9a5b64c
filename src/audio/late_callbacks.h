#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace kavra {

// Counts the callbacks that came too late for a continuous stream: each callback hands the
// device one buffer, so a callback more than one buffer period behind the pace of the ones
// before it means the device had nothing ready for a while, a drop-out. Callbacks that
// come early (a server filling its buffer at the start) earn no credit beyond one buffer,
// and a stream's first few callbacks, which wait for the device to start, are not timed.
// Called from the device's thread only; the count may be read from any thread.
class LateCallbacks {
 public:
  using Clock = std::chrono::steady_clock;

  // Notes a callback for `frames` frames at `sample_rate_hz`, now.
  void note(std::size_t frames, int sample_rate_hz) {
    note_at(Clock::now(), frames, sample_rate_hz);
  }

  // The same at a given time, for tests.
  void note_at(Clock::time_point now, std::size_t frames, int sample_rate_hz) {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / sample_rate_hz));
    // A stream's first callbacks wait for the device or server to start.
    if (warm_up_left_ > 0) {
      --warm_up_left_;
      due_ = now + period;
      return;
    }
    if (now > due_ + period) {
      count_.fetch_add(1, std::memory_order_relaxed);
      due_ = now + period;
    } else if (now < due_ - period) {
      due_ = now + 2 * period;
    } else {
      due_ += period;
    }
  }

  // Starts the pace afresh, as when a device is opened again.
  void restart() { warm_up_left_ = kWarmUpCallbacks; }

  long count() const { return count_.load(std::memory_order_relaxed); }

 private:
  static constexpr int kWarmUpCallbacks = 8;
  int warm_up_left_ = kWarmUpCallbacks;
  Clock::time_point due_{};
  std::atomic<long> count_{0};
};

}  // namespace kavra
