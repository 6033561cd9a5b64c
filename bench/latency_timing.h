#pragma once

// What both key-to-sound latency benchmarks use: a steady clock, a log of event times
// that any thread may add to, a speaker listener that logs each tone's start, and the
// percentile of a set of figures.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/speaker.h"

namespace kavra::bench {

using SteadyClock = std::chrono::steady_clock;

inline double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Times of events, safe to note from any thread.
class TimeLog {
 public:
  explicit TimeLog(SteadyClock::time_point start) : start_(start) { times_.reserve(8192); }
  void note() {
    const double now = seconds_since(start_);
    std::lock_guard lock(mutex_);
    times_.push_back(now);
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return times_.size();
  }
  double at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return times_.at(index);
  }

 private:
  SteadyClock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<double> times_;
};

// Notes the moment each tone starts, from the thread that renders it.
class ToneStarts : public SpeakerListener {
 public:
  explicit ToneStarts(TimeLog& log) : log_(log) {}
  void speaker_changed(std::uint64_t, std::optional<std::uint16_t> divisor) override {
    if (divisor) log_.note();
  }

 private:
  TimeLog& log_;
};

// The value below which `fraction` of `values` lie (nearest rank, rounded down).
inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// Waits until `log` holds `count` times; false after `timeout_s` without.
inline bool wait_for_count(const TimeLog& log, std::size_t count, double timeout_s) {
  const auto give_up = SteadyClock::now() + std::chrono::duration<double>(timeout_s);
  while (log.count() < count) {
    if (SteadyClock::now() > give_up) return false;
    sleep_seconds(0.0001);
  }
  return true;
}

}  // namespace kavra::bench
