// The machine's pacing: where it may wait, and that it waits only when the program has
// nothing left to act on.

#include <gtest/gtest.h>

#include <functional>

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
  // One pass of a loop that peeks at a byte, then polls; true when its poll point waited.
  bool pass() {
    const double before = host.now_s();
    machine.peek(0x40, 0x17);
    poll();
    return host.now_s() - before > kJump_s;
  }
  // Runs passes until one waits for a tick: the loop has settled.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      if (pass()) return;
    }
    FAIL() << "the loop never waited";
  }
  double next_tick() { return machine.time_of_day().next_tick_s(host.now_s()); }

  static constexpr double kJump_s = 1e-4;  // more than a bare wait, less than a tick
  TestHost host;
  Machine machine{host, MachineOptions{}};
};

TEST_F(MachinePacingTest, AnIdleLoopWaitsFromTickToTickAfterTwoPassesAtEach) {
  settle();
  // Each tick is a change: the pass that sees it and the one after go on at once, the third
  // waits for the next tick.
  for (int tick = 0; tick < 20; ++tick) {
    const double next = next_tick();
    EXPECT_FALSE(pass()) << tick;
    EXPECT_FALSE(pass()) << tick;
    EXPECT_TRUE(pass()) << tick;
    EXPECT_EQ(host.now_s(), next) << tick;
  }
}

TEST_F(MachinePacingTest, APassThatTookAKeyIsFollowedByTwoPassesWithoutWaiting) {
  settle();
  machine.input().press_key(scan::kA);
  EXPECT_FALSE(pass());  // the press is new
  EXPECT_EQ(machine.read_key(), "a");
  EXPECT_FALSE(pass());  // the pass took a key
  EXPECT_FALSE(pass());  // the program may still be acting on it
  EXPECT_TRUE(pass());
}

// The fault this rule mends: the mouse-switch loop sees the button released in its last pass
// and leaves; the play loop's first pass reads the mouse as the inner pass did, then polls.
// That pass repeated the one before with nothing changed, but the program had not yet
// acted on the release: it applies its time-outs only after that poll point.
TEST_F(MachinePacingTest, AnInputIsActedOnBeforeTheLoopMayWait) {
  InterruptRegisters status;
  const auto mouse_status = [&] {
    status.ax = 3;
    machine.software_interrupt(0x33, status, status);
    poll();
    return (status.bx & 1) != 0;
  };
  machine.input().set_mouse_button(MouseDriver::Button::kLeft, true);
  host.at(1.0, [](MachineInput& in) { in.set_mouse_button(MouseDriver::Button::kLeft, false); });
  while (mouse_status()) {
  }
  EXPECT_NEAR(host.now_s(), 1.0, 1e-5);
  // The outer loop: read the mouse, poll, then act.
  mouse_status();
  EXPECT_LT(host.now_s(), 1.0 + kJump_s) << "the outer loop waited before it acted";
}

TEST_F(MachinePacingTest, APassUnlikeTheOneBeforeDoesNotWait) {
  settle();
  settle();
  // Nothing changes, but the pass reads another byte: the program is somewhere new.
  const double before = host.now_s();
  machine.peek(0x40, 0x18);
  poll();
  EXPECT_LT(host.now_s() - before, kJump_s);
}

TEST_F(MachinePacingTest, InputArrivingDuringAWaitEndsItAndIsSeenNextPass) {
  settle();
  const double press_at = host.now_s() + Clock::kTick_s / 4;
  host.at(press_at, [](MachineInput& m) { m.press_key(scan::kA); });
  pass();
  pass();
  pass();
  EXPECT_EQ(host.now_s(), press_at);
  EXPECT_EQ(machine.read_key(), "a");
  EXPECT_EQ(machine.port_in(0x60), scan::kA);
}

TEST_F(MachinePacingTest, IdleLoopWakesForAutoRepeatBeforeTheTick) {
  machine.input().press_key(scan::kA);
  settle();
  machine.read_key();
  // Idle passes: the host never waits past the repeat that falls due at 0.5 s.
  while (host.now_s() < 0.5) pass();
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

TEST(MachinePacingWithoutIdleWait, PollsAndBusyWaitsLetTimePassWithoutWaiting) {
  TestHost host;
  MachineOptions options;
  options.idle_wait = false;
  Machine machine(host, options);
  const double start = machine.clock();
  long reads = 1;
  while (machine.clock() - start <= 0.1) ++reads;
  // Each read after the first two is a wait with no time to wait: a microsecond each.
  EXPECT_GT(reads, 50000);
  EXPECT_GE(host.waits(), reads - 2);
}

// With sleep_through_unwatched_ticks, an idle loop that reads nothing telling the time
// waits for input alone; one that reads the clock, a port or memory still wakes at each
// tick, as it must to see it.
TEST(MachinePacingThroughUnwatchedTicks, OnlyALoopThatCanSeeTheTicksWakesForThem) {
  struct Case {
    const char* loop;
    std::function<void(Machine&)> look;
    bool sees_ticks;
  };
  const Case cases[] = {
      {"reads the keyboard", [](Machine& m) { m.read_key(); }, false},
      {"reads the cursor", [](Machine& m) { m.cursor_row(); }, false},
      {"reads the clock", [](Machine& m) { m.clock(); }, true},
      {"reads a port", [](Machine& m) { m.port_in(0x61); }, true},
      {"reads memory", [](Machine& m) { m.peek(0x40, 0x6C); }, true},
  };
  constexpr double kPressAt_s = 2.0;
  for (const Case& c : cases) {
    TestHost host;
    MachineOptions options;
    options.sleep_through_unwatched_ticks = true;
    Machine machine(host, options);
    host.at(kPressAt_s, [](MachineInput& m) { m.press_key(scan::kA); });
    long passes = 0;
    while (host.now_s() < kPressAt_s) {
      c.look(machine);
      InterruptRegisters registers;
      registers.ax = 0x0F00;
      machine.software_interrupt(0x10, registers, registers);
      ++passes;
    }
    EXPECT_EQ(host.now_s(), kPressAt_s) << c.loop;
    // Three passes at each of its 36 ticks, or a few in all.
    if (c.sees_ticks) {
      EXPECT_GT(passes, 3 * 36) << c.loop;
    } else {
      EXPECT_LT(passes, 10) << c.loop;
    }
  }
}

}  // namespace
}  // namespace kavra
