// MIDI input from the MIDI system's thread to the program's: a flood drops note-ons, never
// a note-off, and no note-on overtakes a note-off that came before it.

#include "midi/midi_input_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace kavra {
namespace {

constexpr std::size_t kRoom = MidiInputQueue::kRoomForOthers;
constexpr std::size_t kCapacity = MidiInputQueue::kCapacity;

// The last message of each channel and note in `messages`: 1 on, 0 off, -1 none.
std::array<int, 16 * 128> last_states(const std::vector<MidiMessage>& messages) {
  std::array<int, 16 * 128> states{};
  states.fill(-1);
  for (const MidiMessage& message : messages) {
    const std::size_t key = static_cast<std::size_t>(message.channel()) * 128 + message.bytes[1];
    if (MidiInputQueue::is_note_off(message)) {
      states[key] = 0;
    } else if (message.kind() == midi::kNoteOn) {
      states[key] = 1;
    }
  }
  return states;
}

struct FloodCase {
  const char* name;
  std::vector<MidiMessage> sent;  // all in one burst, before the reader takes any
  std::size_t taken;              // how many the reader gets
  std::uint64_t dropped;
  MidiMessage last;  // what the reader gets last
};

class MidiInputFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(MidiInputFlood, KeepsEveryNoteOffAndCountsWhatItDrops) {
  const FloodCase& c = GetParam();
  MidiInputQueue queue;
  for (const MidiMessage& message : c.sent) queue.push(message);
  std::vector<MidiMessage> taken;
  queue.take(taken);
  EXPECT_EQ(taken.size(), c.taken);
  EXPECT_EQ(queue.dropped(), c.dropped);
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), c.last);
  // Every note ends as the burst left it.
  const auto sent_states = last_states(c.sent);
  const auto taken_states = last_states(taken);
  for (std::size_t key = 0; key < sent_states.size(); ++key) {
    if (sent_states[key] == 0) {
      EXPECT_EQ(taken_states[key], 0) << "note " << key % 128;
    }
  }
}

std::vector<MidiMessage> repeated(const MidiMessage& message, std::size_t count) {
  return std::vector<MidiMessage>(count, message);
}

std::vector<MidiMessage> then(std::vector<MidiMessage> first,
                              const std::vector<MidiMessage>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Note-ons of `count` different channels and notes (at most 16 * 128).
std::vector<MidiMessage> note_ons_of_many_notes(std::size_t count) {
  std::vector<MidiMessage> ons;
  for (std::size_t i = 0; i < count; ++i) {
    ons.push_back(note_on(static_cast<int>(i / 128), static_cast<int>(i % 128), 100));
  }
  return ons;
}

// Note-offs for every note of every channel, `rounds` times over.
std::vector<MidiMessage> offs_everywhere(int rounds) {
  std::vector<MidiMessage> offs;
  for (int round = 0; round < rounds; ++round) {
    for (int channel = 0; channel < 16; ++channel) {
      for (int note = 0; note < 128; ++note) offs.push_back(note_off(channel, note));
    }
  }
  return offs;
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, MidiInputFlood,
    ::testing::Values(
        FloodCase{"AFewNotes",
                  {note_on(0, 64, 100), note_off(0, 64), note_on(0, 65, 100)},
                  3,
                  0,
                  note_on(0, 65, 100)},
        FloodCase{"NoteOnsPastTheRoomThenANoteOff",
                  then(note_ons_of_many_notes(1100), {note_off(0, 64)}), kRoom + 1, 1100 - kRoom,
                  note_off(0, 64)},
        FloodCase{"AVelocityZeroNoteOnIsANoteOff",
                  then(note_ons_of_many_notes(1100), {note_on(3, 64, 0)}), kRoom + 1, 1100 - kRoom,
                  note_on(3, 64, 0)},
        // Note-ons of a note that has one waiting fold into it: one strike, then the off.
        FloodCase{"NoteOnsOfOneNoteFoldIntoTheWaitingOne",
                  then(repeated(note_on(0, 64, 100), 1100), {note_off(0, 64)}), 2, 1099,
                  note_off(0, 64)},
        FloodCase{"ANoteOnAfterTheNoteOffStrikesAgain",
                  {note_on(0, 64, 100), note_on(0, 64, 90), note_off(0, 64), note_on(0, 64, 80),
                   note_on(0, 65, 100), note_on(0, 64, 70)},
                  4,
                  2,
                  note_on(0, 65, 100)},
        FloodCase{"OtherMessagesGoAsNoteOnsDo",
                  then(repeated(control_change(0, 7, 100), 2000), {note_off(0, 64)}), kRoom + 1,
                  2000 - kRoom, note_off(0, 64)},
        // Past the queue's capacity, note-offs are folded: each channel's and note's once.
        FloodCase{"NoteOffsPastTheCapacity", offs_everywhere(2), kCapacity + 16 * 128, 0,
                  note_off(15, 127)},
        // After a note-off was folded, a note-on of the same burst would overtake it.
        FloodCase{"ANoteOnAfterAFoldedNoteOff",
                  then(repeated(note_off(0, 1), kCapacity),
                       {note_off(0, 64), note_on(0, 64, 100), note_on(0, 65, 100)}),
                  kCapacity + 1, 2, note_off(0, 64)}),
    [](const auto& info) { return info.param.name; });

// Once the reader has taken a note's note-on, the next one is queued (it strikes again).
TEST(MidiInputQueue, ANoteOnFoldsOnlyIntoOneNotYetTaken) {
  MidiInputQueue queue;
  EXPECT_TRUE(queue.push(note_on(0, 64, 100)));
  EXPECT_FALSE(queue.push(note_on(0, 64, 100)));
  EXPECT_TRUE(queue.push(note_on(1, 64, 100)));  // another channel's
  std::vector<MidiMessage> taken;
  queue.take(taken);
  EXPECT_EQ(taken, (std::vector<MidiMessage>{note_on(0, 64, 100), note_on(1, 64, 100)}));
  EXPECT_TRUE(queue.push(note_on(0, 64, 100)));
  EXPECT_EQ(queue.dropped(), 1u);
}

TEST(MidiInputQueue, TakesNoteOnsAgainOnceTheFoldedNoteOffsAreTaken) {
  MidiInputQueue queue;
  for (std::size_t i = 0; i < kCapacity; ++i) queue.push(note_off(0, 1));
  queue.push(note_off(0, 64));
  EXPECT_FALSE(queue.push(note_on(0, 64, 100)));
  std::vector<MidiMessage> taken;
  queue.take(taken);
  EXPECT_EQ(taken.back(), note_off(0, 64));
  taken.clear();
  EXPECT_TRUE(queue.push(note_on(0, 64, 100)));
  queue.take(taken);
  EXPECT_EQ(taken, std::vector<MidiMessage>{note_on(0, 64, 100)});
}

// The two threads at once: whatever the reader's pace, each note ends as the last message
// the queue accepted for it left it (every note-off is accepted), and every note-on the
// reader gets was sent (dropped ones are counted).
TEST(MidiInputQueue, EveryNoteEndsAsItWasLeftWhileBothThreadsRun) {
  constexpr int kBursts = 500;
  constexpr int kNotes = 3;
  MidiInputQueue queue;
  std::vector<MidiMessage> sent;
  std::mt19937 random(7);
  for (int burst = 0; burst < kBursts; ++burst) {
    const std::size_t length = random() % 2 == 0 ? 1500 : 20;
    for (std::size_t i = 0; i < length; ++i) {
      const int note = static_cast<int>(random() % kNotes);
      sent.push_back(random() % 2 == 0 ? note_on(0, note, 100) : note_off(0, note));
    }
  }
  std::vector<MidiMessage> accepted;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (const MidiMessage& message : sent) {
      if (queue.push(message)) accepted.push_back(message);
    }
    done = true;
  });
  std::vector<MidiMessage> taken;
  while (!done) {
    queue.take(taken);
    std::this_thread::yield();
  }
  writer.join();
  queue.take(taken);
  std::size_t note_ons_taken = 0;
  std::size_t note_ons_sent = 0;
  for (const MidiMessage& message : taken) note_ons_taken += message.bytes[2] > 0 ? 1u : 0u;
  for (const MidiMessage& message : sent) note_ons_sent += message.bytes[2] > 0 ? 1u : 0u;
  EXPECT_EQ(note_ons_taken + queue.dropped(), note_ons_sent);
  const auto accepted_states = last_states(accepted);
  const auto taken_states = last_states(taken);
  for (int note = 0; note < kNotes; ++note) {
    const auto key = static_cast<std::size_t>(note);
    EXPECT_EQ(taken_states[key], accepted_states[key]) << "note " << note;
  }
}

}  // namespace
}  // namespace kavra
