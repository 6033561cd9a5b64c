// A drop-out is a callback that comes so late that the device ran out of samples; a
// server's early burst at the start, or a steady pace with jitter, is none.

#include "audio/late_callbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavra {
namespace {

using Clock = LateCallbacks::Clock;

// 480 frames at 48 kHz: a 10 ms period.
long drop_outs_of(const std::vector<double>& callback_times_ms) {
  LateCallbacks late;
  for (double ms : callback_times_ms) {
    late.note_at(Clock::time_point(std::chrono::microseconds(static_cast<long>(ms * 1000))), 480,
                 48000);
  }
  return late.count();
}

std::vector<double> steady(double from_ms, int count, double period_ms = 10, double jitter_ms = 0) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(from_ms + i * period_ms + (i % 2) * jitter_ms);
  return times;
}

std::vector<double> then(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LateCallbacks, CountOnlyTheCallbacksThatLetTheDeviceRunDry) {
  struct Case {
    const char* what;
    std::vector<double> times_ms;
    long drop_outs;
  };
  const std::vector<Case> cases = {
      {"a steady pace", steady(0, 100), 0},
      {"a steady pace with 8 ms of jitter", steady(0, 100, 10, 8), 0},
      {"one gap of two and a half periods", then(steady(0, 20), steady(215, 20)), 1},
      {"two gaps", then(then(steady(0, 20), steady(250, 20)), steady(700, 20)), 2},
      {"a server's slow start", then({0, 1500}, steady(1510, 50)), 0},
      // Twenty buffers taken at once, then twenty periods of nothing: a server asked for
      // a low latency holds no such store, so the device ran dry.
      {"an early burst earns one buffer of credit only",
       then(then(steady(0, 20), steady(200, 20, 0.1)), steady(400, 20)), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_outs_of(c.times_ms), c.drop_outs) << c.what;
}

}  // namespace
}  // namespace kavra
