// MIDI on virtual time: the real binary with --midi-log, its MIDI lines judged against the
// speaker's, and script midi lines played as keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "platform/midi_note.h"

namespace kavra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kDismissWelcome = "press space\nrelease space\nwait 0.2\n";
constexpr const char* kAllOff[] = {"B0 40 00", "B0 78 00", "B0 7B 00"};

std::string click(const std::string& row_column) {
  return "mouse " + row_column + "\nwait 0.1\ndown\nwait 0.1\nup\nwait 0.1\nmouse 1 1\nwait 0.1\n";
}

std::vector<std::string> rests(const std::vector<TranscriptEvent>& events) {
  std::vector<std::string> out;
  for (const TranscriptEvent& event : events) out.push_back(event.rest);
  return out;
}

std::string hex(int byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// Checks the MIDI stream of a run as a synth would live it: never two notes on, every
// note-off for the note that is on, each note-on at the time and pitch of a speaker tone,
// and the stream ending with the note off and the three all-off controllers.
void expect_midi_follows_the_speaker(const std::vector<TranscriptEvent>& events) {
  int on = -1;
  std::size_t tones = 0, note_ons = 0;
  bool ended = false;
  std::vector<TranscriptEvent> midi = events_named(events, "midi");
  ASSERT_GE(midi.size(), 3u);
  for (std::size_t i = 0; i < midi.size(); ++i) {
    const TranscriptEvent& event = midi[i];
    ASSERT_FALSE(ended) << "a message after the all-off at " << event.seconds;
    unsigned status = 0, first = 0, second = 0;
    ASSERT_EQ(std::sscanf(event.rest.c_str(), "%X %X %X", &status, &first, &second), 3);
    if (status == 0x90) {
      ASSERT_EQ(on, -1) << "two notes on at " << event.seconds;
      on = static_cast<int>(first);
      ++note_ons;
    } else if (status == 0x80) {
      ASSERT_EQ(static_cast<int>(first), on)
          << "a note-off without its note-on at " << event.seconds;
      on = -1;
    } else {
      ASSERT_EQ(on, -1) << "the all-off came with a note on";
      ASSERT_EQ(event.rest, kAllOff[0]);
      ASSERT_EQ(midi.size() - i, 3u);
      EXPECT_EQ(midi[i + 1].rest, kAllOff[1]);
      EXPECT_EQ(midi[i + 2].rest, kAllOff[2]);
      ended = true;
      break;
    }
  }
  EXPECT_TRUE(ended);
  for (const TranscriptEvent& event : events_named(events, "tone")) {
    ++tones;
    (void)event;
  }
  EXPECT_EQ(note_ons, tones);
  // Each tone line is followed by its note-on at the same time.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    if (events[i].what != "tone") continue;
    const int note = midi_note_for_divisor(static_cast<std::uint16_t>(std::stoi(events[i].rest)));
    bool found = false;
    for (std::size_t j = i + 1; j < events.size() && events[j].seconds == events[i].seconds; ++j) {
      if (events[j].what == "midi" && events[j].rest == "90 " + hex(note) + " 60") found = true;
    }
    EXPECT_TRUE(found) << "no note-on " << note << " with the tone at " << events[i].seconds;
  }
}

TEST(MidiScenario, EveryNoteOfTheRangeComesInAsItsKeyAndGoesOutAsItself) {
  std::string script = kDismissWelcome;
  for (int note = 36; note <= 97; ++note) {
    script += "midi on " + std::to_string(note) + "\nwait 0.15\nmidi off " + std::to_string(note) +
              "\nwait 0.05\n";
  }
  const HeadlessRun run = run_kavra_script(script, "--midi-log");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const auto events = events_of(run.lines);
  expect_midi_follows_the_speaker(events);
  std::vector<std::string> expected;
  for (int note = 36; note <= 97; ++note) expected.push_back("90 " + hex(note) + " 60");
  std::vector<std::string> note_ons;
  for (const std::string& rest : rests(events_named(events, "midi"))) {
    if (rest.starts_with("90")) note_ons.push_back(rest);
  }
  EXPECT_THAT(note_ons, ElementsAreArray(expected));
}

TEST(MidiScenario, EveryCauseOfSilenceSendsTheNoteOffWhenTheSpeakerStops) {
  struct Case {
    const char* name;
    std::string script;
    const char* last;
  };
  // A held key repeats on virtual time as on a PC, which keeps its note; the second's
  // time-out shows once the key is up with sustain on.
  const Case cases[] = {
      {"next note", "midi on 60\nwait 0.3\nmidi on 64\nwait 0.1\n", "end"},
      {"space", "midi on 60\nwait 0.3\npress space\nrelease space\nwait 0.2\n", "end"},
      {"a second after the press", "midi on 60\nwait 0.1\nmidi off 60\nwait 2\n", "end"},
      {"sustain off, 0.4 s after the release",
       click("13 74") + "wait 0.1\nmidi on 60\nwait 0.1\nmidi off 60\nwait 1\n", "end"},
      {"the red light", "midi on 60\nwait 0.3\n" + click("13 76"), "end"},
      {"F3", "midi on 60\nwait 0.3\npress f3\nrelease f3\nwait 2\n", "exit"},
      {"the exit panel", "midi on 60\nwait 0.3\n" + click("23 70") + "wait 2\n", "exit"},
      {"the script's end", "midi on 60\nwait 0.3\n", "end"},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = run_kavra_script(kDismissWelcome + c.script, "--midi-log");
    ASSERT_EQ(run.exit_status, 0) << c.name << ": " << run.error_output;
    const auto events = events_of(run.lines);
    expect_midi_follows_the_speaker(events);
    const auto midi = events_named(events, "midi");
    ASSERT_GE(midi.size(), 5u) << c.name;
    EXPECT_EQ(midi[0].rest, "90 3C 60") << c.name;
    EXPECT_EQ(midi[1].rest, "80 3C 00") << c.name;
    // The note-off comes with the speaker's next change (its stop or the next tone), or
    // with the end of the run while it still sounds.
    double speaker_change_s = events.back().seconds;
    bool tone_seen = false;
    for (const TranscriptEvent& event : events) {
      if (event.what == "tone" && !tone_seen) {
        tone_seen = true;
      } else if (tone_seen && (event.what == "tone" || event.what == "silent")) {
        speaker_change_s = event.seconds;
        break;
      }
    }
    EXPECT_EQ(midi[1].seconds, speaker_change_s) << c.name;
    EXPECT_EQ(events.back().what, c.last) << c.name;
  }
}

TEST(MidiScenario, ChannelAndVelocityOptionsShapeTheMessagesAndMidiInListensOnTheChannel) {
  const std::string script = kDismissWelcome + "midi on 60\nwait 0.1\n";
  const HeadlessRun run =
      run_kavra_script(script, "--midi-log --midi-channel 16 --midi-velocity 1");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_THAT(rests(events_named(events_of(run.lines), "midi")),
              ElementsAre("9F 3C 01", "8F 3C 00", "BF 40 00", "BF 78 00", "BF 7B 00"));
}

TEST(MidiScenario, MidiInMarksTheKeyDisplayExactlyAsTheTypedKeyDoes) {
  struct Case {
    int note;
    const char* typed;
  };
  const Case cases[] = {
      {36, "press z\n"},
      {61, "press rshift\npress q\n"},
      {97, "press rshift\npress f2\n"},
  };
  for (const Case& c : cases) {
    const std::string by_midi =
        kDismissWelcome + "midi on " + std::to_string(c.note) + "\nwait 0.1\nscreen\n";
    const std::string by_key = kDismissWelcome + c.typed + "wait 0.1\nscreen\n";
    const auto midi_dumps = screen_dumps_of(run_kavra_script(by_midi).lines);
    const auto key_dumps = screen_dumps_of(run_kavra_script(by_key).lines);
    ASSERT_EQ(midi_dumps.size(), 1u);
    ASSERT_EQ(key_dumps.size(), 1u);
    EXPECT_EQ(midi_dumps[0], key_dumps[0]) << c.note;
  }
}

TEST(MidiScenario, TheFirstNoteOnEndsTheWelcomeScreen) {
  const HeadlessRun run =
      run_kavra_script("wait 0.5\nmidi on 60\nwait 0.3\nmidi on 62\nwait 0.1\n", "--midi-log");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  // The first note-on is the key that leaves the welcome screen; the second plays.
  const auto plays = events_named(events_of(run.lines), "play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].rest, "\"mbmlt32l1o2d\"");
}

// A long seeded run of random MIDI input and typed keys; whatever comes, the MIDI stream
// stays one note at a time, each note-on matched by exactly one note-off.
TEST(MidiSoak, TenThousandRandomMidiAndKeyEventsLeaveNoNoteHanging) {
  std::mt19937 random(12);
  const char* const keys[] = {"z", "a", "q", "1", "8", "m", "space", "lshift", "f2", "j"};
  std::uniform_int_distribution<int> kind(0, 3), note(30, 100), velocity(0, 127), key(0, 9),
      wait_ms(0, 300);
  std::string script = kDismissWelcome;
  for (int i = 0; i < 10000; ++i) {
    switch (kind(random)) {
      case 0:
        script += "midi on " + std::to_string(note(random)) + " " +
                  std::to_string(velocity(random)) + "\n";
        break;
      case 1:
        script += "midi off " + std::to_string(note(random)) + "\n";
        break;
      case 2:
        script += std::string("press ") + keys[key(random)] + "\n";
        break;
      default:
        script += std::string("release ") + keys[key(random)] + "\n";
        break;
    }
    script += "wait 0." + std::to_string(wait_ms(random) + 1000).substr(1) + "\n";
  }
  const HeadlessRun run = run_kavra_script(script, "--midi-log");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const auto events = events_of(run.lines);
  expect_midi_follows_the_speaker(events);
  EXPECT_GT(events_named(events, "midi").size(), 2000u);
}

}  // namespace
}  // namespace kavra::testing

namespace kavra::testing {
namespace {

TEST(MidiOptions, BadValuesAreOneLineErrorsWithStatusTwo) {
  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"--midi-channel 0", "--midi-channel takes a channel from 1 to 16, not '0'"},
      {"--midi-channel 17", "--midi-channel takes a channel from 1 to 16, not '17'"},
      {"--midi-velocity 0", "--midi-velocity takes a velocity from 1 to 127, not '0'"},
      {"--midi-velocity 12x", "--midi-velocity takes a velocity from 1 to 127, not '12x'"},
      {"--midi-api oss", "--midi-api takes alsa or jack, not 'oss'"},
      {"--midi-connect", "--midi-connect needs a value"},
      {"--midi-log", "--midi-log goes with --script FILE"},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = run_kavra(c.arguments);
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_EQ(run.error_output, std::string("kavra: ") + c.says + "\n") << c.arguments;
  }
}

}  // namespace
}  // namespace kavra::testing
