/*
 * Feeds keys and mouse input to a machine and checks what follows: the events its listener hears,
 * the machine's activity count and the time of the next change. The fixture's listener appends
 * each event to a vector, so a test gives its inputs and then reads the vector in order. Timed
 * inputs are scheduled on the host and arrive while it waits.
 */
#include "platform/machine_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using Kind = MachineInputEvent::Kind;

class MachineInputTest : public ::testing::Test {
 protected:
  MachineInputTest() {
    // Runs after every member is built, so the vector the listener writes to already exists.
    input.set_listener([this](const MachineInputEvent& e) { events.push_back(e); });
  }
  testing::TestHost host;
  Machine machine{host, MachineOptions{}};
  MachineInput& input = machine.input();
  std::vector<MachineInputEvent> events;
};

TEST_F(MachineInputTest, EveryInputCountsAsAChangeForThePacing) {
  const std::uint64_t before = machine.activity();
  input.press_key(scan::kA);
  input.repeat_key(scan::kA);
  input.release_key(scan::kA);
  input.move_mouse(10, 20);
  input.move_mouse_to_cell(13, 41);
  input.set_mouse_button(MouseDriver::Button::kRight, true);
  EXPECT_EQ(input.inputs_taken(), 6u);
  EXPECT_EQ(machine.activity(), before + 6);
}

TEST_F(MachineInputTest, TheListenerHearsEachInputWithItsTime) {
  host.at(0.25, [](MachineInput& in) { in.press_key(scan::kZ); });
  // The scheduled press arrives during this wait and carries its own time, 0.25 s.
  host.wait(input, 1.0);
  input.move_mouse_to_cell(13, 41);
  input.set_mouse_button(MouseDriver::Button::kLeft, true);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Kind::kPress);
  EXPECT_EQ(events[0].make_code, scan::kZ);
  EXPECT_DOUBLE_EQ(events[0].at_s, 0.25);
  EXPECT_EQ(events[1].kind, Kind::kMouseMove);
  // Cells count from 1 and are 8 units wide and high: column 41 starts at 40 * 8 = 320, row 13 at
  // 12 * 8 = 96.
  EXPECT_EQ(events[1].x_units, 320);
  EXPECT_EQ(events[1].y_units, 96);
  EXPECT_EQ(events[2].kind, Kind::kMouseButton);
  EXPECT_TRUE(events[2].down);
  EXPECT_TRUE(input.mouse_button_down(MouseDriver::Button::kLeft));
}

TEST_F(MachineInputTest, ReleasingEverythingReleasesEachKeyInTheOrderTheyWentDown) {
  input.press_key(scan::kLeftShift);
  input.press_key(scan::kQ);
  input.press_key(scan::kA);
  // Drops the three presses, leaving only the releases to count.
  events.clear();
  input.release_all_keys();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].make_code, scan::kLeftShift);
  EXPECT_EQ(events[1].make_code, scan::kQ);
  EXPECT_EQ(events[2].make_code, scan::kA);
  for (const MachineInputEvent& e : events) EXPECT_EQ(e.kind, Kind::kRelease);
  EXPECT_FALSE(input.key_down(scan::kA));
}

TEST_F(MachineInputTest, TheTypematicCanBeLeftToTheFrontEnd) {
  MachineOptions options;
  options.typematic = false;
  Machine quiet(host, options);
  quiet.input().press_key(scan::kA);
  // With the typematic off, a held key brings no repeat of its own, so the clock tick is the next
  // change.
  EXPECT_EQ(quiet.input().next_change_s(0), quiet.time_of_day().next_tick_s(0));
  quiet.input().repeat_key(scan::kA);
  EXPECT_EQ(quiet.read_key(), "a");
  EXPECT_EQ(quiet.read_key(), "a");
  EXPECT_TRUE(quiet.input().key_waiting() == false);

  // The fixture's machine keeps its default options: a key pressed at 0 repeats at 0.5 s, unless a
  // tick comes first.
  input.press_key(scan::kA);
  EXPECT_DOUBLE_EQ(input.next_change_s(0.4), std::min(0.5, machine.time_of_day().next_tick_s(0.4)));
}

}  // namespace
}  // namespace kavra
