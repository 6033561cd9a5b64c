#include "platform/note_player.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/speaker_events.h"
#include "support/pitch_rule.h"

namespace kavra::testing {
namespace {

struct IllegalFunctionCall : std::runtime_error {
  IllegalFunctionCall() : std::runtime_error("Illegal function call") {}
};

class NotePlayerTest : public ::testing::Test {
 protected:
  // Plays `music`; each wait lets 1 ms of the sample clock pass.
  void play(std::string_view music) {
    player.play(music, [this] {
      ++waits;
      speaker.advance(48);
    });
  }
  // The divisor the speaker first sounds after `music` is played.
  std::uint16_t first_divisor(std::string_view music) {
    play(music);
    speaker.advance(1);
    for (const SpeakerEvent& event : listener.events) {
      if (event.divisor) return *event.divisor;
    }
    return 0;
  }

  Speaker speaker;
  SpeakerEvents listener{speaker};
  ErrorReport errors{[](std::string_view) { throw IllegalFunctionCall(); }};
  NotePlayer player{speaker, errors};
  int waits = 0;
};

struct PitchCase {
  const char* music;
  std::uint16_t divisor;
};

class Pitch : public NotePlayerTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(Pitch, NoteSoundsAtItsTimerDivisor) {
  EXPECT_EQ(first_divisor(GetParam().music), GetParam().divisor);
}

// Divisor = 1193180 div the note's frequency in hertz (o2 A is 440 Hz).
INSTANTIATE_TEST_SUITE_P(
    Notes, Pitch,
    ::testing::Values(PitchCase{"o0c#", 17292},     // 69 Hz, the organ's lowest sharp
                      PitchCase{"o0c", 18356},      // 65 Hz
                      PitchCase{"o2a", 2711},       // 440 Hz
                      PitchCase{"O2A", 2711},       // either case
                      PitchCase{"o2c", 4554},       // 262 Hz
                      PitchCase{"o3C", 2281},       // 523 Hz, the key map's upper-case C
                      PitchCase{"o5c#", 537},       // 2218 Hz, the organ's top sharp
                      PitchCase{"o5c", 570},        // 2093 Hz
                      PitchCase{"o6b", 150},        // 7902 Hz
                      PitchCase{" o 4 g # ", 718},  // 1661 Hz, blanks skipped
                      PitchCase{"o1f#o4", 6449},    // 185 Hz; a later octave waits
                      PitchCase{"c", 1139}));       // 1047 Hz: octave 4 to start with

// Every note of the seven octaves, natural and sharp, against the pitch rule.
TEST_F(NotePlayerTest, EveryNoteSoundsAtTheDivisorOfItsRule) {
  const char* const kNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  for (int octave = 0; octave <= 6; ++octave) {
    for (int semitone = 0; semitone < 12; ++semitone) {
      const std::string music = "o" + std::to_string(octave) + kNames[semitone];
      player.stop_sound();
      listener.events.clear();
      EXPECT_EQ(first_divisor("mbml" + music), note_divisor(semitone, octave)) << music;
    }
  }
}

TEST(NotePlayerTables, DivisorsAndCounts) {
  EXPECT_EQ(NotePlayer::divisor_for(1, 0), 17292);
  EXPECT_EQ(NotePlayer::divisor_for(9, 2), 2711);
  EXPECT_EQ(NotePlayer::divisor_for(11, 6), 150);
  EXPECT_EQ(NotePlayer::counts_for(32, 1), 4500u);
  EXPECT_EQ(NotePlayer::counts_for(120, 4), 300u);
  EXPECT_EQ(NotePlayer::counts_for(255, 64), 7u);
  EXPECT_EQ(NotePlayer::counts_for(1, 1), 65535u);  // held to the entry's largest count
}

struct LengthCase {
  const char* music;
  std::uint32_t tone_counts;
  std::uint32_t rest_counts;
};

class Length : public NotePlayerTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(Length, NoteHoldsItsCounts) {
  play(GetParam().music);
  EXPECT_EQ(speaker.counts_remaining(), GetParam().tone_counts);
  EXPECT_EQ(speaker.entries_held(), GetParam().rest_counts > 0 ? 2u : 1u);
  speaker.advance(frames_of_counts(GetParam().tone_counts));
  EXPECT_EQ(speaker.counts_remaining(), GetParam().rest_counts);
}

// Counts = units + units div 2 with units = 96000 div (tempo * length); normal articulation
// sounds 7/8 of them and rests the rest, legato all.
INSTANTIATE_TEST_SUITE_P(
    Notes, Length,
    ::testing::Values(LengthCase{"mbmlt32l1o0c#", 4500, 0},  // the organ's note: 7.72 s
                      LengthCase{"mbmlt120l4c", 300, 0}, LengthCase{"mbmlt255l64c", 7, 0},
                      LengthCase{"mbmlt120l4c8", 150, 0},  // a length after the note
                      LengthCase{"mbt120l4c", 262, 38}));  // normal articulation

class Errors : public NotePlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Errors, EndInIllegalFunctionCallWithNothingQueued) {
  EXPECT_THROW(play(std::string("mbt200") + GetParam()), IllegalFunctionCall);
  EXPECT_EQ(speaker.entries_held(), 0u);
  EXPECT_TRUE(player.foreground());  // the string's changes did not take
  EXPECT_EQ(player.tempo(), 120);
}

INSTANTIATE_TEST_SUITE_P(Strings, Errors,
                         ::testing::Values("x", "cx", "o7", "o", "t31", "t256", "t", "l0", "l65",
                                           "l", "b#", "e#", "#", "m", "mx", "c0", "c65", "p4", "c+",
                                           "c.", "n20", ">", "o-1", "t99999999999999",
                                           // M takes B, F and L only
                                           "mn", "ms", "mlmn", "mbmsc", "MN", "m s"));

TEST_F(NotePlayerTest, MusicStateCarriesOverBetweenStrings) {
  play("mbt200l8o3ml");
  EXPECT_FALSE(player.foreground());
  EXPECT_EQ(player.tempo(), 200);
  EXPECT_EQ(player.default_length(), 8);
  EXPECT_EQ(player.octave(), 3);
  play("c");
  EXPECT_EQ(speaker.counts_remaining(), 90u);  // 96000 div 1600 = 60 units, legato
  speaker.advance(1);
  ASSERT_FALSE(listener.events.empty());
  EXPECT_EQ(listener.events[0].divisor, 2281);  // 523 Hz
  play("MF");
  EXPECT_TRUE(player.foreground());
}

TEST_F(NotePlayerTest, FullQueueWaitsForRoom) {
  // One note sounds and the queue holds 38 more; the other 7 wait for room.
  std::string music = "mbmlt255l64";
  for (int i = 0; i < 46; ++i) music += i % 2 == 0 ? "c" : "d";
  play(music);
  EXPECT_GT(waits, 0);
  EXPECT_EQ(speaker.tones_waiting(), 38u);
  speaker.advance(kSampleRate_hz);
  ASSERT_EQ(listener.events.size(), 47u);  // 46 tones, then silence
  EXPECT_FALSE(listener.events.back().divisor);
}

TEST_F(NotePlayerTest, ForegroundReturnsOnceFewerThanTwoTonesWaitAndTwoCountsRemain) {
  // Three notes of 300 counts: the call returns as the second one ends, the third waiting.
  play("mfmlt120l4cde");
  EXPECT_GT(waits, 0);
  EXPECT_EQ(speaker.tones_waiting(), 1u);
  EXPECT_LT(speaker.counts_remaining(), 2u);
  EXPECT_GE(speaker.frames_rendered(), frames_of_counts(2 * 300 - 2));
  EXPECT_LE(speaker.frames_rendered(), frames_of_counts(2 * 300));
}

TEST_F(NotePlayerTest, ForegroundWithNothingQueuedReturnsAtOnce) {
  play("mbmlt32l1o0c");
  player.stop_sound();
  EXPECT_EQ(speaker.entries_held(), 0u);
  play("mf");
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(player.foreground());
}

TEST_F(NotePlayerTest, BackgroundNoteWaitsForTheSoundingOne) {
  play("mbmlt32l1o0c");
  play("o2a");
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(speaker.tones_waiting(), 1u);
  speaker.advance(frames_of_counts(4500));
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[1], (SpeakerEvent{frames_of_counts(4500), 2711}));
}

}  // namespace
}  // namespace kavra::testing
