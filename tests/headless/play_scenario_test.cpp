// Whole-program scenarios: the real binary, run headless on a script, judged by its
// transcript.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless_run.h"
#include "platform/clock.h"
#include "support/pitch_rule.h"

namespace kavra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The welcome screen takes the first key; play starts at 0.2 s.
constexpr const char* kDismissWelcome =
    "press space\n"
    "release space\n"
    "wait 0.2\n";
constexpr double kPlayStart_s = 0.2;
// The program reads the clock in steps of the 18.2 Hz tick: a press is timed up to a tick
// early and a time-out seen up to a tick or two late, so a time-out of T seconds after a
// press shows between T - kTick_s and T + kSlack_s.
constexpr double kTick_s = Clock::kTick_s;
constexpr double kSlack_s = 2 * kTick_s + 0.01;

std::vector<std::string> rests(const std::vector<TranscriptEvent>& events) {
  std::vector<std::string> out;
  for (const TranscriptEvent& event : events) out.push_back(event.rest);
  return out;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Scenario {
  HeadlessRun run;
  std::vector<TranscriptEvent> events;
  std::vector<TranscriptEvent> plays, tones, silences;

  explicit Scenario(const std::string& script, const std::string& options = "")
      : run(run_kavra_script(script, options)),
        events(events_of(run.lines)),
        plays(events_named(events, "play")),
        tones(events_named(events, "tone")),
        silences(events_named(events, "silent")) {}

  std::string last_what() const { return events.empty() ? "" : events.back().what; }
};

TEST(PlayScenario, ShiftZPlaysTheSharpAndStopsAboutASecondAfterThePress) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press lshift\n"
                   "press z\n"
                   "wait 0.1\n"
                   "release z\n"
                   "wait 2\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  ASSERT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o0c#\""));
  EXPECT_GE(s.plays[0].seconds, kPlayStart_s);
  EXPECT_LT(s.plays[0].seconds, kPlayStart_s + kTick_s);
  ASSERT_THAT(rests(s.tones), ElementsAre("17292"));
  EXPECT_GE(s.tones[0].seconds, s.plays[0].seconds);
  // Sustain is on: the release alone does not stop the note, the 1 s time-out does.
  ASSERT_EQ(s.silences.size(), 1u);
  EXPECT_GT(s.silences[0].seconds, kPlayStart_s + 1.0 - kTick_s);
  EXPECT_LT(s.silences[0].seconds, kPlayStart_s + 1.0 + kSlack_s);
  EXPECT_EQ(s.last_what(), "end");
  EXPECT_DOUBLE_EQ(s.events.back().seconds, 2.3);
}

TEST(PlayScenario, AHeldKeySoundsItsWholeNoteOnce) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press lshift\n"
                   "press z\n"
                   "wait 9\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  // Auto-repeat only renews the press time: one note, one tone, sounding its 7.72 s.
  EXPECT_EQ(s.plays.size(), 1u);
  ASSERT_EQ(s.tones.size(), 1u);
  ASSERT_EQ(s.silences.size(), 1u);
  EXPECT_NEAR(s.silences[0].seconds - s.tones[0].seconds, 7.72, 0.01);
}

// The organ along the rows of the US keyboard: each row plays the scale upwards from the
// C of its octave, running on into the next octave; Shift plays the sharp, or on E and B
// the next natural note.
struct KeyRow {
  std::vector<std::string> keys;  // script key names
  int octave;                     // of the row's first key, a C
};

std::vector<KeyRow> organ_rows() {
  return {
      {{"z", "x", "c", "v", "b", "n", "m", ",", ".", "/"}, 0},
      {{"a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'"}, 1},
      {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "[", "]"}, 2},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "\\", "f1", "f2"}, 3},
  };
}

TEST(PlayScenario, EveryKeyPlaysItsNoteAtThePitchOfTheRule) {
  struct Press {
    std::string key;
    bool shift;
    Note note;
  };
  std::vector<Press> presses;
  std::string script = kDismissWelcome;
  for (const KeyRow& row : organ_rows()) {
    for (std::size_t place = 0; place < row.keys.size(); ++place) {
      const int octave = row.octave + static_cast<int>(place / 7);
      const char letter = kScale[place % 7];
      const Note natural{octave, kScaleSemitone[place % 7]};
      Note shifted{natural.octave, natural.semitone + 1};  // the sharp, or the next natural
      if (letter == 'b') shifted = Note{octave + 1, 0};
      for (const bool shift : {false, true}) {
        const std::string& key = row.keys[place];
        presses.push_back({key, shift, shift ? shifted : natural});
        script += (shift ? "press lshift\npress " : "press ") + key + "\nwait 0.1\nrelease " + key +
                  (shift ? "\nrelease lshift\n" : "\n") + "wait 0.05\n";
      }
    }
  }
  const Scenario s(script);
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  ASSERT_EQ(s.plays.size(), presses.size());
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const Press& press = presses[i];
    SCOPED_TRACE((press.shift ? "Shift+" : "") + press.key);
    // The music string is the note start followed by the note text.
    const std::string& music = s.plays[i].rest;
    const std::string prefix = "\"mbmlt32l1";
    ASSERT_EQ(music.substr(0, prefix.size()), prefix);
    const auto note = note_of_text(music.substr(prefix.size(), music.size() - prefix.size() - 1));
    ASSERT_TRUE(note) << music;
    EXPECT_EQ(note->octave, press.note.octave) << music;
    EXPECT_EQ(note->semitone, press.note.semitone) << music;
    // The speaker's next tone after the hand-over is that note's pitch.
    const TranscriptEvent* tone = nullptr;
    for (const TranscriptEvent& event : s.tones) {
      if (event.seconds >= s.plays[i].seconds) {
        tone = &event;
        break;
      }
    }
    ASSERT_NE(tone, nullptr);
    EXPECT_LT(tone->seconds, s.plays[i].seconds + 0.01);
    EXPECT_EQ(tone->rest, std::to_string(note_divisor(press.note.semitone, press.note.octave)));
  }
}

TEST(PlayScenario, AutoRepeatKeepsTheNoteSoundingWhileTheKeyIsHeld) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press z\n"
                   "wait 3\n"
                   "release z\n"
                   "wait 2\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_EQ(s.plays.size(), 1u);
  ASSERT_EQ(s.silences.size(), 1u);
  const double release_s = kPlayStart_s + 3;
  // Still sounding at the release, two seconds past the 1 s time-out of the first press;
  // stopped about a second after the last auto-repeat.
  EXPECT_GT(s.silences[0].seconds, release_s);
  EXPECT_LT(s.silences[0].seconds, release_s + 1.0 + kSlack_s);
}

TEST(PlayScenario, ASecondKeyWhileTheFirstIsHeldStartsTheSecond) {
  // a repeats from 0.5 s on; b goes down between two of its repeats.
  const Scenario s(std::string(kDismissWelcome) +
                   "press a\n"
                   "wait 0.74\n"
                   "press b\n"
                   "wait 0.5\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  ASSERT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o1c\"", "\"mbmlt32l1o0g\""));
  EXPECT_GE(s.plays[1].seconds, kPlayStart_s + 0.74);
  EXPECT_LT(s.plays[1].seconds, kPlayStart_s + 0.74 + kTick_s);
  // The transcript tells it in the order it happened: the first note stops, then the
  // second is handed over and sounds.
  std::vector<std::string> whats;
  for (const TranscriptEvent& event : s.events) whats.push_back(event.what);
  EXPECT_THAT(whats, ElementsAre("play", "tone", "silent", "play", "tone", "end"));
  ASSERT_EQ(s.tones.size(), 2u);
  EXPECT_EQ(s.tones.back().rest, std::to_string(note_divisor(7, 0)));  // G
}

TEST(PlayScenario, TheSpaceBarCutsTheSoundOff) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press z\n"
                   "wait 0.3\n"
                   "press space\n"
                   "release space\n"
                   "wait 0.5\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  ASSERT_EQ(s.silences.size(), 1u);
  const double space_s = kPlayStart_s + 0.3;
  EXPECT_GE(s.silences[0].seconds, space_s);
  EXPECT_LT(s.silences[0].seconds, space_s + kTick_s);
}

TEST(PlayScenario, CapsLockHasNoEffect) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press capslock\n"
                   "release capslock\n"
                   "wait 0.2\n"
                   "press z\n"
                   "wait 0.1\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o0c\""));
}

TEST(PlayScenario, ANoteStartedJustBeforeMidnightStillTimesOut) {
  const Scenario s("clock 23:59:59.60\n" + std::string(kDismissWelcome) +
                   "press z\n"
                   "wait 0.1\n"
                   "release z\n"
                   "wait 2\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  ASSERT_EQ(s.silences.size(), 1u);
  EXPECT_GT(s.silences[0].seconds, kPlayStart_s + 1.0 - kTick_s);
  EXPECT_LT(s.silences[0].seconds, kPlayStart_s + 1.0 + kSlack_s);
}

TEST(PlayScenario, F3EndsTheRunWithTheSoundStopped) {
  const Scenario s(std::string(kDismissWelcome) +
                   "press z\n"
                   "wait 0.3\n"
                   "press f3\n"
                   "release f3\n"
                   "wait 5\n"
                   "screen\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  const double f3_s = kPlayStart_s + 0.3;
  // The loop stops the sound and returns the player to the foreground.
  EXPECT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o0c\"", "\"mf\""));
  ASSERT_EQ(s.tones.size(), 1u);
  ASSERT_EQ(s.silences.size(), 1u);
  EXPECT_GE(s.silences[0].seconds, f3_s);
  EXPECT_LT(s.silences[0].seconds, f3_s + kTick_s);
  ASSERT_EQ(events_named(s.events, "exit").size(), 1u);
  EXPECT_EQ(s.last_what(), "exit");
  EXPECT_GE(s.events.back().seconds, s.silences[0].seconds);
  EXPECT_LT(s.events.back().seconds, f3_s + 2);

  // The dump after the end shows the screen as the program left it: rows 1-24 cleared in
  // 7 on 0, row 25 blanked by the exit transition in 0 on 0.
  const auto dumps = screen_dumps_of(s.run.lines);
  ASSERT_EQ(dumps.size(), 1u);
  ASSERT_EQ(dumps[0].size(), 77u);
  EXPECT_EQ(dumps[0][0], "screen 5.500");
  for (std::size_t row = 1; row <= 25; ++row) {
    EXPECT_EQ(dumps[0][row], "|" + std::string(80, ' ') + "|") << row;
    EXPECT_EQ(dumps[0][25 + row], repeated(row == 25 ? "00" : "07", 80)) << row;
    EXPECT_EQ(dumps[0][50 + row], repeated("20", 80)) << row;
  }
}

TEST(PlayScenario, TheWelcomeScreenShowsInTheDump) {
  const Scenario s("wait 0.1\nscreen\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  const auto dumps = screen_dumps_of(s.run.lines);
  ASSERT_EQ(dumps.size(), 1u);
  ASSERT_EQ(dumps[0].size(), 77u);
  EXPECT_EQ(dumps[0][0], "screen 0.100");
  EXPECT_EQ(dumps[0][1].substr(0, 1 + 3), "|\u256C");  // the background pattern
  EXPECT_THAT(dumps[0][3], HasSubstr("Welcome to KAVRA v1.1"));
  EXPECT_THAT(dumps[0][25], HasSubstr("Press any key to play."));
  EXPECT_EQ(dumps[0][76], "palette 0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63");
  EXPECT_EQ(s.last_what(), "end");
}

// A freshly loaded mouse driver puts its pointer in the middle of the screen (driver
// units 320, 100: row 13, column 41), so the welcome screen shows it there, and the first
// cell keeps its plain 0 on 3, until the mouse first moves.
TEST(PlayScenario, ThePointerStartsInTheMiddleOfTheScreen) {
  const Scenario s("wait 0.3\nscreen\n");
  const auto dumps = screen_dumps_of(s.run.lines);
  ASSERT_EQ(dumps.size(), 1u);
  ASSERT_EQ(dumps[0].size(), 77u);
  const auto attribute = [&](int row, int column) {
    return dumps[0][static_cast<std::size_t>(25 + row)].substr(
        static_cast<std::size_t>(2 * (column - 1)), 2);
  };
  EXPECT_EQ(attribute(1, 1), "30");
  // The pointer shows a cell's colours inverted: 0 on 3 (30) as 7 on 4 (47).
  EXPECT_EQ(attribute(13, 41), "47");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 13 && column == 41) continue;
      EXPECT_NE(attribute(row, column), "47") << row << ", " << column;
    }
  }
}

// The play loop runs without a pause: once the mouse-switch loop sees the button released,
// the next pass applies the time-outs and takes the keys at once, not a clock tick later.
constexpr const char* kOpenPlayScreen =
    "wait 0.3\n"
    "press a\n"
    "release a\n"
    "wait 0.5\n";

TEST(PlayScenario, ANoteOverdueWhileTheButtonIsHeldStopsAtTheRelease) {
  const Scenario s(std::string(kOpenPlayScreen) +
                   "press z\n"
                   "wait 0.05\n"
                   "release z\n"
                   "wait 0.25\n"
                   "mouse 12 40\n"
                   "wait 0.05\n"
                   "down\n"
                   "wait 2.5\n"
                   "up\n"
                   "wait 1\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(s.run.lines, ElementsAre("0.800 play \"mbmlt32l1o0c\"", "0.800 tone 18356",
                                       "3.650 silent", "4.650 end"));
}

TEST(PlayScenario, AKeyTypedWhileTheButtonIsHeldPlaysAtTheRelease) {
  const Scenario s(std::string(kOpenPlayScreen) +
                   "mouse 12 40\n"
                   "wait 0.1\n"
                   "down\n"
                   "wait 0.3\n"
                   "press x\n"
                   "wait 0.05\n"
                   "release x\n"
                   "wait 0.3\n"
                   "up\n"
                   "wait 1.5\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(s.run.lines, ElementsAre("1.550 play \"mbmlt32l1o0d\"", "1.550 tone 16344",
                                       "2.580 silent", "3.050 end"));
}

TEST(PlayScenario, AKeyOpensThePlayScreenAndTheDumpShowsIt) {
  const Scenario s("press a\nrelease a\nwait 1\nscreen\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  const auto dumps = screen_dumps_of(s.run.lines);
  ASSERT_EQ(dumps.size(), 1u);
  ASSERT_EQ(dumps[0].size(), 77u);
  // The key that ended the welcome screen plays nothing.
  EXPECT_TRUE(s.plays.empty());
  EXPECT_THAT(dumps[0][23], HasSubstr("F3: Exit"));
  EXPECT_THAT(dumps[0][15], HasSubstr("\u2588 \u2588 \u2588\u258C\u2588"));  // the keyboard
  EXPECT_THAT(dumps[0][25], HasSubstr("Press any key to play."));            // row 25 stays
  // The lights, lit: red 12 on 0 at column 76, green 10 on 0 at column 74 (row 13).
  const std::string& attributes = dumps[0][25 + 13];
  EXPECT_EQ(attributes.substr(2 * 75, 2), "0C");
  EXPECT_EQ(attributes.substr(2 * 73, 2), "0A");
  EXPECT_EQ(dumps[0][76], "palette 0 24 2 3 3 24 14 7 56 57 58 59 60 61 62 63");
}

TEST(PlayScenario, AClickEndsTheWelcomeScreen) {
  const Scenario s(
      "mouse 12 40\n"
      "down\n"
      "wait 0.1\n"
      "up\n"
      "wait 0.1\n"
      "press z\n"
      "wait 0.1\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o0c\""));
}

TEST(PlayScenario, WithoutAMouseTheKeyboardAlonePlays) {
  const Scenario s(std::string(kDismissWelcome) +
                       "mouse 12 40\n"
                       "down\n"
                       "wait 0.1\n"
                       "up\n"
                       "press z\n"
                       "wait 0.1\n"
                       "press f3\n"
                       "wait 3\n",
                   "--no-mouse");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(rests(s.plays), ElementsAre("\"mbmlt32l1o0c\"", "\"mf\""));
  EXPECT_EQ(s.last_what(), "exit");
}

// Clicks the cell at `row_column` ("13 74") with the left button and moves away.
std::string click(const std::string& row_column) {
  return "mouse " + row_column + "\nwait 0.1\ndown\nwait 0.1\nup\nwait 0.1\nmouse 1 1\nwait 0.1\n";
}

TEST(PlayScenario, WithSustainSwitchedOffAReleasedNoteStopsAfterFourTenths) {
  const Scenario s(std::string(kDismissWelcome) + click("13 74") +
                   "press z\n"
                   "wait 0.1\n"
                   "release z\n"
                   "wait 2\n"
                   "screen\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  const double press_s = kPlayStart_s + 0.4;  // after the click
  ASSERT_EQ(s.plays.size(), 1u);
  ASSERT_EQ(s.silences.size(), 1u);
  EXPECT_GT(s.silences[0].seconds, press_s + 0.4 - kTick_s);
  EXPECT_LT(s.silences[0].seconds, press_s + 0.4 + kSlack_s);
  // The green light at row 13, column 74 is dark (8 on 0); the red one at 76 stays lit.
  const auto dumps = screen_dumps_of(s.run.lines);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0][25 + 13].substr(2 * 73, 6), "08060C");
}

TEST(PlayScenario, WithSoundSwitchedOffKeysPlayNothing) {
  const Scenario s(std::string(kDismissWelcome) + click("13 76") +
                   "press z\n"
                   "wait 0.1\n"
                   "release z\n"
                   "wait 0.5\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_THAT(s.plays, IsEmpty());
  EXPECT_THAT(s.tones, IsEmpty());
}

TEST(PlayScenario, ClickingTheExitPanelEndsTheRun) {
  const Scenario s(std::string(kDismissWelcome) + click("23 70") + "wait 3\n");
  ASSERT_EQ(s.run.exit_status, 0) << s.run.error_output;
  EXPECT_EQ(s.last_what(), "exit");
}

// ----- The script file and its errors -----

TEST(HeadlessScript, AnInvalidLineStopsTheRunBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* line;
  };
  const Case cases[] = {
      {"press space\nfly away\nwait 1\n", "line 2"},
      {"wait 0.5\nclock 12:00:00.00\n", "line 2"},
      {"press hyper\n", "line 1"},
      {"# mouse\n\nmouse 26 1\n", "line 3"},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = run_kavra_script(c.script);
    EXPECT_EQ(run.exit_status, 2) << c.script;
    EXPECT_THAT(run.lines, IsEmpty()) << c.script;
    EXPECT_THAT(run.error_output, HasSubstr(c.line)) << c.script;
  }
}

TEST(HeadlessScript, AMissingFileIsAOneLineError) {
  const HeadlessRun run = run_kavra("--script '" + ::testing::TempDir() + "no/such/script'");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_THAT(run.lines, IsEmpty());
  EXPECT_THAT(run.error_output, HasSubstr("no/such/script"));
  EXPECT_EQ(run.error_output.find('\n'), run.error_output.size() - 1);
}

TEST(HeadlessScript, StandardInputServesAsTheScriptForADash) {
  const std::string path = write_temporary_file("wait 0.5\n", ".kvs");
  const HeadlessRun run = run_kavra("--script - < '" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_THAT(run.lines, ElementsAre("0.500 end"));
}

}  // namespace
}  // namespace kavra::testing
