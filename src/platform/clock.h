#pragma once

#include <cstdint>

#include "platform/hardware_rates.h"

namespace kavra {

// The PC's time of day, as the program reads it: seconds since local midnight in single
// precision, advancing in steps of the 18.2 Hz timer tick (65536 / 1193180 s) and falling
// back to 0 at midnight. Host time (seconds since the run began) maps onto it through the
// time of day at which the run began.
class Clock {
 public:
  static constexpr double kTick_s =
      static_cast<double>(kTimerCountsPerTick) / static_cast<double>(kTimerHz);
  static constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // the BIOS wraps here
  static constexpr double kDay_s = 86400.0;

  explicit Clock(double start_seconds_since_midnight) : start_s_(start_seconds_since_midnight) {}

  // The reading at host time `now_s`: whole ticks since midnight, told in hundredths of a
  // second, as ((h*60+m)*60+s)*100+hundredths divided by 100.
  float seconds_since_midnight(double now_s) const;
  // The first host time after `now_s` at which the reading can change.
  double next_tick_s(double now_s) const;
  // Whole ticks at host time `now_s` since the midnight before the run began; it counts on
  // past midnight, where the reading falls back to 0.
  std::int64_t tick_index(double now_s) const;
  double start_seconds_since_midnight() const { return start_s_; }

 private:
  double start_s_;
};

// The local time of day now, in seconds since midnight, from the system clock.
double local_seconds_since_midnight();

// Pseudo-random reals in [0, 1) with 24 bits, seeded from a real (a clock reading).
class RandomNumbers {
 public:
  void seed(double value);
  float next();

 private:
  std::uint32_t state_ = 0x50000;
};

}  // namespace kavra
