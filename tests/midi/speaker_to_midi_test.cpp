// The speaker's changes as MIDI messages.

#include "midi/speaker_to_midi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi_note.h"

namespace kavra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each message is kept as text, its frame in decimal and then its bytes in hex, so one comparison
// covers the timing, the content and the order of sending.
struct RecordingSink : MidiSink {
  void send(const MidiMessage& message, std::uint64_t frame) override {
    sent.push_back(std::to_string(frame) + " " + format_midi_bytes(message));
  }
  std::vector<std::string> sent;
};

// Divisors of o2a (440 Hz), o2b and o0c as the note player makes them.
constexpr std::uint16_t kA440 = 2712;
constexpr std::uint16_t kB = 2416;
// 1193180 / 18323 is about 65.1 Hz, a little under the 65.4 Hz of note 36, so the note has to come
// from rounding to the nearest, not down.
constexpr std::uint16_t kLowC = 18323;

TEST(SpeakerToMidi, ToneStartsAndStopsAreNoteOnsAndOffsOnTheChannelAndVelocity) {
  ASSERT_EQ(midi_note_for_divisor(kA440), 69);
  ASSERT_EQ(midi_note_for_divisor(kB), 71);
  ASSERT_EQ(midi_note_for_divisor(kLowC), 36);
  RecordingSink sink;
  // Channel 9 is the low half of the status bytes (99 on, 89 off) and velocity 100 is the 64 in
  // hex; note-offs carry velocity 0.
  SpeakerToMidi midi(sink, MidiOutSettings{9, 100});
  midi.speaker_changed(10, kA440);
  midi.speaker_changed(20, kB);  // a change of pitch: the old note off, the new one on
  midi.speaker_changed(30, std::nullopt);
  midi.speaker_changed(40, std::nullopt);  // silence again sends nothing
  midi.speaker_changed(50, kLowC);
  EXPECT_THAT(sink.sent, ElementsAre("10 99 45 64", "20 89 45 00", "20 99 47 64", "30 89 47 00",
                                     "50 99 24 64"));
  EXPECT_EQ(midi.sounding_note(), 36);
}

TEST(SpeakerToMidi, APitchOfTheSameNoteSendsNothing) {
  RecordingSink sink;
  SpeakerToMidi midi(sink, MidiOutSettings{});
  midi.speaker_changed(0, kA440);
  // 1193180 / 2713 is about 439.8 Hz, which still rounds to note 69, so the note is not struck
  // again.
  midi.speaker_changed(5, kA440 + 1);  // a hair lower, still note 69
  EXPECT_THAT(sink.sent, ElementsAre("0 90 45 60"));
}

TEST(SpeakerToMidi, FinishTurnsTheNoteOffThenSustainSoundAndNotesOffAndStopsTheStream) {
  struct Case {
    bool sounding;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, {"0 90 45 60", "7 80 45 00", "7 B0 40 00", "7 B0 78 00", "7 B0 7B 00"}},
      {false, {"7 B0 40 00", "7 B0 78 00", "7 B0 7B 00"}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    SpeakerToMidi midi(sink, MidiOutSettings{});
    if (c.sounding) midi.speaker_changed(0, kA440);
    midi.finish(7);
    // A second finish adds nothing: the expected lists hold no message at frame 8.
    midi.finish(8);
    midi.speaker_changed(9, kB);  // nothing after the end
    EXPECT_EQ(sink.sent, c.expected) << c.sounding;
    EXPECT_FALSE(midi.sounding_note().has_value());
  }
}

TEST(SpeakerToMidi, ADivisorBeyondMidiSendsItsNearestNote) {
  RecordingSink sink;
  SpeakerToMidi midi(sink, MidiOutSettings{});
  midi.speaker_changed(0, 1);      // 1.19 MHz
  // 18.2 Hz works out at about 13.9 on the note scale, hence note 14 (0E); the 1.19 MHz before it
  // is held at the top note, 127 (7F).
  midi.speaker_changed(1, 65535);  // 18.2 Hz
  EXPECT_THAT(sink.sent, ElementsAre("0 90 7F 60", "1 80 7F 00", "1 90 0E 60"));
}

}  // namespace
}  // namespace kavra
