#include "audio/silent_clock.h"

#include <chrono>

#include "platform/unheard_samples.h"

namespace kavra {

SilentClock::SilentClock(Speaker& tones, SampleSink* tap) : tones_(tones), tap_(tap) {
  thread_ = std::thread([this] {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const std::uint64_t start_frame = tones_.frames_rendered();
    while (!stopping_.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto elapsed_us =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      const auto due = start_frame +
                       static_cast<std::uint64_t>(elapsed_us) * Speaker::kSampleRate_hz / 1'000'000;
      const std::uint64_t done = tones_.frames_rendered();
      if (due > done) run_unheard(tones_, tap_, static_cast<std::size_t>(due - done));
    }
  });
}

SilentClock::~SilentClock() {
  stopping_.store(true, std::memory_order_release);
  thread_.join();
}

}  // namespace kavra
