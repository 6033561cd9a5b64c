// A stream is taken for stalled only once it has called back and then fallen silent for
// longer than the limit; one that has not started yet, or keeps its pace, is not.

#include "audio/callback_stall.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavra {
namespace {

using Clock = CallbackStall::Clock;

Clock::time_point at(double ms) {
  return Clock::time_point(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

TEST(CallbackStall, StalledOnlyAfterCallbacksStopForLongerThanTheLimit) {
  struct Case {
    const char* what;
    std::vector<double> callbacks_ms;
    bool restarted_after;  // the device was opened again after the callbacks
    double asked_at_ms;
    bool stalled;
  };
  const std::vector<Case> cases = {
      {"no callback yet", {}, false, 10000, false},
      {"a steady pace", {0, 5, 10, 15}, false, 20, false},
      {"silent for just the limit", {0, 5}, false, 1005, false},
      {"silent for longer than the limit", {0, 5}, false, 1006, true},
      {"opened again, not started yet", {0, 5}, true, 5000, false},
  };
  for (const Case& c : cases) {
    CallbackStall stall;
    for (double ms : c.callbacks_ms) stall.note_at(at(ms));
    if (c.restarted_after) stall.restart();
    EXPECT_EQ(stall.stalled_at(at(c.asked_at_ms), std::chrono::seconds(1)), c.stalled) << c.what;
  }
}

}  // namespace
}  // namespace kavra
