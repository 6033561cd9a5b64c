#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using testing::TestHost;

class MachinePacingTest : public ::testing::Test {
 protected:
  // One poll point: the video BIOS mode query the program makes once per pass.
  void poll() {
    InterruptRegisters registers;
    registers.ax = 0x0F00;
    machine.software_interrupt(0x10, registers, registers);
    ASSERT_EQ(registers.ax, 0x5003);
  }
  // Polls until a poll point waits for a tick, then once more (the tick itself counts as a
  // change, so that poll goes on at once): the next idle pass would wait again.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      const double before = host.now_s();
      poll();
      if (host.now_s() - before > kJump_s) break;
    }
    poll();
  }
  double next_tick() { return machine.time_of_day().next_tick_s(host.now_s()); }

  static constexpr double kJump_s = 1e-3;  // more than a bare wait, less than a tick
  TestHost host;
  Machine machine{host, MachineOptions{}};
};

TEST_F(MachinePacingTest, IdlePollLoopReachesTheNextTickWithinACouplePasses) {
  const double first_tick = next_tick();
  int passes = 0;
  while (host.now_s() < first_tick && passes < 10) {
    poll();
    ++passes;
  }
  EXPECT_LE(passes, 2);
  EXPECT_LE(host.waits(), 2);

  // From then on the loop moves from tick to tick, a wait per pass.
  const double start = host.now_s();
  for (int i = 0; i < 40; ++i) poll();
  EXPECT_GE(host.now_s() - start, 19 * Clock::kTick_s);
  EXPECT_EQ(host.waits(), passes + 40);
}

TEST_F(MachinePacingTest, PassThatReadsAKeyKeepsTheNextPollFromWaiting) {
  for (const bool key_waiting : {true, false}) {
    settle();
    if (key_waiting) machine.input().press_key(scan::kA);
    const std::string key = machine.read_key();
    EXPECT_EQ(key.empty(), !key_waiting);
    const double before = host.now_s();
    const double tick = next_tick();
    poll();
    if (key_waiting) {
      EXPECT_LT(host.now_s() - before, kJump_s) << "waited after a pass that took a key";
      machine.input().release_key(scan::kA);
    } else {
      EXPECT_EQ(host.now_s(), tick) << "an idle pass waits for the tick";
    }
  }
}

TEST_F(MachinePacingTest, InputArrivingDuringAWaitEndsItAndIsSeenNextPass) {
  settle();
  const double press_at = host.now_s() + Clock::kTick_s / 4;
  host.at(press_at, [](MachineInput& m) { m.press_key(scan::kA); });
  poll();
  EXPECT_EQ(host.now_s(), press_at);
  EXPECT_EQ(machine.read_key(), "a");
  EXPECT_EQ(machine.port_in(0x60), scan::kA);
}

TEST_F(MachinePacingTest, IdleLoopWakesForAutoRepeatBeforeTheTick) {
  machine.input().press_key(scan::kA);
  settle();
  machine.read_key();
  // Idle passes: the host never waits past the repeat that falls due at 0.5 s.
  while (host.now_s() < 0.5) poll();
  EXPECT_LT(host.now_s(), 0.5 + 1e-6 + 1e-9);
  EXPECT_EQ(machine.read_key(), "a");
}

TEST_F(MachinePacingTest, ThirdClockReadInARowWaitsForTheNextTick) {
  const double tick = next_tick();
  const float first = machine.clock();
  EXPECT_EQ(machine.clock(), first);
  EXPECT_EQ(host.waits(), 0);
  const float third = machine.clock();
  EXPECT_EQ(host.now_s(), tick);
  EXPECT_GT(third, first);
}

TEST_F(MachinePacingTest, ClockReadsWithOtherServicesBetweenDoNotWait) {
  const float first = machine.clock();
  for (int i = 0; i < 10; ++i) {
    machine.peek(0x40, 0x17);
    EXPECT_EQ(machine.clock(), first);
  }
  EXPECT_EQ(host.waits(), 0);
  EXPECT_EQ(host.now_s(), 0.0);
}

TEST_F(MachinePacingTest, BusyWaitOnTheClockAdvancesTickByTick) {
  const double start = machine.clock();
  int reads = 1;
  while (machine.clock() - start <= 0.5) ++reads;
  // Half a second is ten ticks: about one wait per tick, a few reads per wait.
  EXPECT_LE(host.waits(), 11);
  EXPECT_LE(reads, 40);
  EXPECT_GT(host.now_s(), 0.5 - Clock::kTick_s);
}

}  // namespace
}  // namespace kavra
