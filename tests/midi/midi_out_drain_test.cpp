// Queued MIDI going out one cycle at a time into outputs of limited room.

#include "midi/midi_out_drain.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace kavra {
namespace {

struct DrainCase {
  const char* name;
  int queued;                        // note-ons 0, 1, 2, ... in the ring
  std::vector<std::size_t> room;     // messages each cycle's output takes
  std::vector<std::size_t> written;  // what each cycle carries
};

class MidiOutDrain : public ::testing::TestWithParam<DrainCase> {};

// Every message comes out once, in order, however full the cycles' outputs are; what a
// cycle has no room for waits for the next one.
TEST_P(MidiOutDrain, CarriesEveryMessageOnceInOrderWithinEachCyclesRoom) {
  const DrainCase& c = GetParam();
  MidiRing ring;
  for (int i = 0; i < c.queued; ++i) ASSERT_TRUE(ring.push(note_on(0, i, 100)));
  std::vector<int> notes_out;
  std::vector<std::size_t> written;
  for (const std::size_t room : c.room) {
    std::size_t taken = 0;
    written.push_back(drain_into(ring, [&](const MidiMessage& message) {
      if (taken == room) return false;
      ++taken;
      notes_out.push_back(message.bytes[1]);
      return true;
    }));
  }
  EXPECT_EQ(written, c.written);
  std::vector<int> expected;
  for (int i = 0; i < c.queued; ++i) expected.push_back(i);
  EXPECT_EQ(notes_out, expected);
  EXPECT_TRUE(ring.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, MidiOutDrain,
    ::testing::Values(DrainCase{"AllFitInOneCycle", 4, {8}, {4}},
                      DrainCase{"NothingQueued", 0, {8, 8}, {0, 0}},
                      DrainCase{"ExactlyFull", 3, {3, 3}, {3, 0}},
                      DrainCase{"OverflowWaitsForTheNextCycles", 5, {2, 2, 2}, {2, 2, 1}},
                      DrainCase{"ACycleWithNoRoomAtAll", 2, {0, 1, 5}, {0, 1, 1}}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavra
