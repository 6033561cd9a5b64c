// A drop-out is a callback that comes so late that the device ran out of samples; a
// server's early burst at the start, or a steady pace with jitter, is none.

#include "audio/late_callbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavra {
namespace {

using Clock = LateCallbacks::Clock;

// 480 frames at 48 kHz: a 10 ms period.
long DropOutsOf(const std::vector<double>& callback_times_ms) {
  LateCallbacks late;
  for (double ms : callback_times_ms) {
    late.note_at(Clock::time_point(std::chrono::microseconds(static_cast<long>(ms * 1000))), 480,
                 48000);
  }
  return late.count();
}

std::vector<double> Steady(double from_ms, int count, double period_ms = 10, double jitter_ms = 0) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(from_ms + i * period_ms + (i % 2) * jitter_ms);
  return times;
}

std::vector<double> Then(std::vector<double> a, const std::vector<double>& b) {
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
      {"a steady pace", Steady(0, 100), 0},
      {"a steady pace with 8 ms of jitter", Steady(0, 100, 10, 8), 0},
      {"one gap of two and a half periods", Then(Steady(0, 20), Steady(215, 20)), 1},
      {"two gaps", Then(Then(Steady(0, 20), Steady(250, 20)), Steady(700, 20)), 2},
      {"a server's slow start", Then({0, 1500}, Steady(1510, 50)), 0},
      // Twenty buffers taken at once, then twenty periods of nothing: a server asked for
      // a low latency holds no such store, so the device ran dry.
      {"an early burst earns one buffer of credit only",
       Then(Then(Steady(0, 20), Steady(200, 20, 0.1)), Steady(400, 20)), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DropOutsOf(c.times_ms), c.drop_outs) << c.what;
}

}  // namespace
}  // namespace kavra
