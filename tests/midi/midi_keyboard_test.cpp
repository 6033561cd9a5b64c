// MIDI input as PC keys: which key plays each note, and the key changes a stream of MIDI
// messages turns into.

#include "midi/midi_keyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/scan_codes.h"

namespace kavra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint8_t kShift = MidiKeyboard::kShiftKey;

TEST(OrganKeyForMidiNote, EachOctaveRowAndItsSharpsFromATable) {
  struct Case {
    int note;
    OrganKey key;
  };
  const Case cases[] = {
      {36, {scan::kZ, false}},          // o0c
      {37, {scan::kZ, true}},           // o0c#
      {40, {scan::kZ + 2, false}},      // o0e: c
      {41, {scan::kZ + 3, false}},      // o0f: v
      {46, {scan::kZ + 5, true}},       // o0a#: Shift+n
      {47, {scan::kZ + 6, false}},      // o0b: m
      {48, {scan::kA, false}},          // o1c
      {54, {scan::kA + 3, true}},       // o1f#: Shift+f
      {60, {scan::kQ, false}},          // o2c
      {69, {scan::kQ + 5, false}},      // o2a (440 Hz): y
      {72, {scan::k1, false}},          // o3c
      {82, {scan::k1 + 5, true}},       // o3a#: Shift+6
      {84, {scan::k1 + 7, false}},      // o4c: 8
      {88, {scan::k0, false}},          // o4e: 0
      {90, {scan::kMinus, true}},       // o4f#: Shift+-
      {93, {scan::kBackslash, false}},  // o4a
      {95, {scan::kF1, false}},         // o4b
      {96, {scan::kF1 + 1, false}},     // o5c: F2
      {97, {scan::kF1 + 1, true}},      // o5c#: Shift+F2
  };
  for (const Case& c : cases) EXPECT_EQ(organ_key_for_midi_note(c.note), c.key) << c.note;
  for (const int outside : {-1, 0, 35, 98, 127, 128}) {
    EXPECT_FALSE(organ_key_for_midi_note(outside).has_value()) << outside;
  }
}

class MidiKeyboardTest : public ::testing::Test {
 protected:
  std::vector<KeyChange> take(const MidiMessage& message) {
    std::vector<KeyChange> changes;
    keyboard_.take(message, changes);
    return changes;
  }
  MidiKeyboard keyboard_{0};
};

TEST_F(MidiKeyboardTest, ASharpHoldsShiftUntilItsReleaseWhichLetsShiftGoFirst) {
  EXPECT_THAT(take(note_on(0, 37, 100)),
              ElementsAre(KeyChange{kShift, true}, KeyChange{scan::kZ, true}));
  EXPECT_THAT(take(note_off(0, 37)),
              ElementsAre(KeyChange{kShift, false}, KeyChange{scan::kZ, false}));
}

TEST_F(MidiKeyboardTest, ANaturalAfterAHeldSharpLetsShiftGoBeforeItsKey) {
  take(note_on(0, 37, 100));
  EXPECT_THAT(take(note_on(0, 60, 100)),
              ElementsAre(KeyChange{kShift, false}, KeyChange{scan::kQ, true}));
  // The sharp's key is still down; its note-off lets it go.
  EXPECT_THAT(take(note_off(0, 37)), ElementsAre(KeyChange{scan::kZ, false}));
}

TEST_F(MidiKeyboardTest, VelocityZeroIsANoteOff) {
  take(note_on(0, 60, 100));
  EXPECT_THAT(take(note_on(0, 60, 0)), ElementsAre(KeyChange{scan::kQ, false}));
}

TEST_F(MidiKeyboardTest, TheSameKeyStruckByAnotherNoteIsReleasedAndPressedAgain) {
  take(note_on(0, 36, 100));  // z
  EXPECT_THAT(
      take(note_on(0, 37, 100)),
      ElementsAre(KeyChange{scan::kZ, false}, KeyChange{kShift, true}, KeyChange{scan::kZ, true}));
  // The first note no longer owns the key: its release leaves the sharp sounding.
  EXPECT_THAT(take(note_off(0, 36)), IsEmpty());
  EXPECT_THAT(take(note_off(0, 37)),
              ElementsAre(KeyChange{kShift, false}, KeyChange{scan::kZ, false}));
}

TEST_F(MidiKeyboardTest, EverythingElseIsIgnored) {
  const MidiMessage ignored[] = {
      note_on(0, 35, 100),               // below the organ
      note_on(0, 98, 100),               // above it
      note_on(1, 60, 100),               // another channel
      note_off(0, 60),                   // a note-off without its note-on
      control_change(0, 64, 127),        // sustain pedal
      channel_message(0xE0, 0, 0, 64),   // pitch bend
      channel_message(0xA0, 0, 60, 10),  // aftertouch
      MidiMessage{},                     // nothing
  };
  for (const MidiMessage& message : ignored) {
    EXPECT_THAT(take(message), IsEmpty()) << format_midi_bytes(message);
  }
}

TEST_F(MidiKeyboardTest, ReleaseAllReleasesShiftAndEveryHeldKeyOnce) {
  take(note_on(0, 60, 100));
  take(note_on(0, 73, 100));  // Shift+1
  std::vector<KeyChange> changes;
  keyboard_.release_all(changes);
  EXPECT_THAT(changes, ElementsAre(KeyChange{kShift, false}, KeyChange{scan::k1, false},
                                   KeyChange{scan::kQ, false}));
  changes.clear();
  keyboard_.release_all(changes);
  EXPECT_THAT(changes, IsEmpty());
}

TEST(MidiMessageFromBytes, TakesThreeByteChannelMessagesOnly) {
  const std::uint8_t note_on_bytes[] = {0x93, 60, 100};
  EXPECT_EQ(midi_message_from_bytes(note_on_bytes, 3), note_on(3, 60, 100));
  const std::uint8_t sysex[] = {0xF0, 0x7E, 0xF7};
  EXPECT_EQ(midi_message_from_bytes(sysex, 3).size, 0);
  const std::uint8_t program_change[] = {0xC0, 5};
  EXPECT_EQ(midi_message_from_bytes(program_change, 2).size, 0);
  const std::uint8_t running_status[] = {60, 100, 0};
  EXPECT_EQ(midi_message_from_bytes(running_status, 3).size, 0);
}

}  // namespace
}  // namespace kavra
