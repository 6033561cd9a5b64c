#include <gtest/gtest.h>

#include <limits>

#include "platform/machine.h"
#include "program/timing/timing.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::TestHost;

// Delay on virtual time: the clock only moves while the machine waits for its next tick.
class DelayTest : public ::testing::Test {
 protected:
  explicit DelayTest(double start_seconds = 12 * 3600.0)
      : host(30.0), machine(host, MachineOptions{.start_seconds_since_midnight = start_seconds}) {}

  const Clock& clock() const { return machine.time_of_day(); }
  // Host time of the tick after the one at `now_s`.
  double next_tick(double now_s) const { return clock().next_tick_s(now_s); }
  double reading(double now_s) const { return clock().seconds_since_midnight(now_s); }

  TestHost host;
  Machine machine;
};

TEST_F(DelayTest, ZeroReturnsAtFirstChangedReading) {
  Delay(machine, 0.0);
  EXPECT_EQ(host.now_s(), next_tick(0)) << "one tick after the start reading";
}

TEST_F(DelayTest, NegativeRequestReturnsAfterFirstReading) {
  Delay(machine, -1.0);
  EXPECT_EQ(host.now_s(), 0.0);
}

TEST_F(DelayTest, ElapsedEqualToRequestIsNotEnough) {
  const double first = next_tick(0);
  const double one_tick = static_cast<double>(reading(first)) - reading(0);
  Delay(machine, one_tick);
  EXPECT_EQ(host.now_s(), next_tick(first)) << "returns at the second tick, not the first";
}

TEST_F(DelayTest, WaitsForLongerRequests) {
  Delay(machine, 0.5);
  EXPECT_GT(static_cast<double>(reading(host.now_s())) - reading(0), 0.5);
  EXPECT_LT(host.now_s(), 0.5 + 0.06);
}

class DelayBeforeMidnightTest : public DelayTest {
 protected:
  DelayBeforeMidnightTest() : DelayTest(86400.0 - 0.02) {}
};

TEST_F(DelayBeforeMidnightTest, WaitRunsOnPastMidnight) {
  Delay(machine, 0.05);
  // The clock fell back to 0 during the wait; the wait still ends within a tick or two.
  EXPECT_LT(reading(host.now_s()), 1.0f);
  EXPECT_LT(host.now_s(), 0.2);
}

TEST_F(DelayTest, RequestsTheClockCannotMeetReturnAfterFirstReading) {
  for (double seconds : {86400.0, 1e9, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    machine.cursor_row();  // so that the last Delay's readings do not look like a busy-wait
    Delay(machine, seconds);
    EXPECT_EQ(host.now_s(), 0.0) << seconds;
  }
}

}  // namespace
}  // namespace kavra
