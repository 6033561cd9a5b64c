/*
 * Feeds small replay scripts to parse_script and compares the outcome: the timed actions, the end
 * time, the starting clock and the repeat setting, or else the line and text of the error. Time is
 * checked as whole microseconds from the start of the script, and line numbers count from 1. The
 * bounds test at the end also sends its texts through an in-memory FILE to read_script, so that
 * both ways in are held to the same line limit. The tests share no state; in the table-driven ones
 * an ASSERT ends the whole table, while an EXPECT lets the later cases run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/replay/script.h"
#include "platform/scan_codes.h"
#include "take/take_recorder.h"

namespace kavra::headless {
namespace {

using Kind = ScriptAction::Kind;

// Code, row and column default to 0, so an expected action names just what its kind uses. The time
// comes before the line number in the arguments; both are integers, and swapping them would still
// compile.
ScriptAction action(Kind kind, std::int64_t at_us, int line, std::uint8_t code = 0, int row = 0,
                    int column = 0) {
  ScriptAction a;
  a.kind = kind;
  a.at_us = at_us;
  a.line = line;
  a.make_code = code;
  a.row = row;
  a.column = column;
  return a;
}

TEST(ScriptParser, EveryLineKindBecomesAnActionAtTheScriptTime) {
  // Blank lines, comments and waits yield no action but still count as lines, which is why the
  // mouse line is number 6. Leading blanks, a tab and a carriage return around a word are
  // accepted, and the last line has no newline.
  const ScriptParse parsed = parse_script(
      "# dismiss the welcome screen\n"
      "press space\n"
      "release space\n"
      "\n"
      "   wait 0.2\n"
      "mouse 25 80\n"
      "down\n"
      "up\n"
      "rdown\n"
      "\t rup \r\n"
      "  # an indented comment\n"
      "wait 1.5\n"
      "press lshift\n"
      "press f10\n"
      "screen\n"
      "wait 0\n"
      "release \\\n"
      "wait 2");
  // The error is dereferenced only if the assertion fails, because gtest evaluates the streamed
  // operands in that case alone.
  ASSERT_TRUE(parsed.ok()) << parsed.error->line << ": " << parsed.error->message;
  // An action takes the sum of the waits above it: 0.2 s gives 200'000, a further 1.5 s gives
  // 1'700'000, and "wait 0" leaves that as it is.
  const std::vector<ScriptAction> expected = {
      action(Kind::kPress, 0, 2, scan::kSpace),
      action(Kind::kRelease, 0, 3, scan::kSpace),
      action(Kind::kMoveMouse, 200'000, 6, 0, 25, 80),
      action(Kind::kLeftDown, 200'000, 7),
      action(Kind::kLeftUp, 200'000, 8),
      action(Kind::kRightDown, 200'000, 9),
      action(Kind::kRightUp, 200'000, 10),
      action(Kind::kPress, 1'700'000, 13, scan::kLeftShift),
      action(Kind::kPress, 1'700'000, 14, scan::kF10),
      action(Kind::kScreen, 1'700'000, 15),
      action(Kind::kRelease, 1'700'000, 17, scan::kBackslash),
  };
  EXPECT_EQ(parsed.script.actions, expected);
  // The closing "wait 2" has no action after it, yet still moves the end from 1'700'000 to
  // 3'700'000.
  EXPECT_EQ(parsed.script.end_us, 3'700'000);
  // A script with no clock line starts at noon.
  EXPECT_DOUBLE_EQ(parsed.script.start_seconds_since_midnight, 12 * 3600.0);
}

TEST(ScriptParser, WaitsAddUpExactlyToTheMicrosecond) {
  std::string text;
  // Ten additions of 0.1 in binary floating point fall just short of 1, so an exact 1'000'000 here
  // shows that no such error builds up.
  for (int i = 0; i < 10; ++i) text += "wait 0.1\n";
  // Digits may be missing on one side of the point. The end is 1'000'000 + 250'000 + 3'000'000 + 1
  // + 0 microseconds.
  text += "screen\nwait .25\nwait 3.\nwait 0.0000005\nwait 0.0000004\n";
  const ScriptParse parsed = parse_script(text);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed.script.actions.size(), 1u);
  EXPECT_EQ(parsed.script.actions[0].at_us, 1'000'000);
  EXPECT_DOUBLE_EQ(parsed.script.actions[0].at_s(), 1.0);
  EXPECT_EQ(parsed.script.end_us, 4'250'001);  // half a microsecond rounds up, less rounds down
}

TEST(ScriptParser, ClockSetsTheTimeOfDayAtTheStart) {
  struct Case {
    const char* text;
    double seconds;
  };
  // A clock may follow a press as long as no wait has come, and the last one given wins: 02:00
  // gives 7200. The wait after it does not shift the starting time.
  const Case cases[] = {
      {"clock 23:59:58.50\nwait 1", 86398.5},
      {"clock 00:00:00.00", 0.0},
      {"clock 07:30:15", 7 * 3600 + 30 * 60 + 15.0},
      {"press z\nclock 01:00:00.00\nclock 02:00:00.00\nwait 1", 7200.0},
      // A recorded take's clock, to the microsecond; two digits and six give the same time.
      {"clock 13:04:05.123456", 13 * 3600 + 4 * 60 + 5.123456},
      {"clock 12:00:00.070000", 12 * 3600 + 0.07},
  };
  for (const Case& c : cases) {
    const ScriptParse parsed = parse_script(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_DOUBLE_EQ(parsed.script.start_seconds_since_midnight, c.seconds) << c.text;
  }
}

TEST(ScriptParser, ATakeOfARepeatingKeyboardTurnsTheOwnRepeatOffAndRepeatsAsRecorded) {
  const ScriptParse parsed = parse_script("autorepeat off\npress z\nwait 0.66\nrepeat z\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error->message;
  EXPECT_FALSE(parsed.script.auto_repeat);
  const std::vector<ScriptAction> expected = {action(Kind::kPress, 0, 2, scan::kZ),
                                              action(Kind::kRepeat, 660'000, 4, scan::kZ)};
  EXPECT_EQ(parsed.script.actions, expected);
  EXPECT_TRUE(parse_script("press z\n").script.auto_repeat) << "the keyboard repeats by default";
}

TEST(ScriptParser, EmptyScriptHasNoActionsAndEndsAtTheStart) {
  for (const char* text : {"", "\n\n", "# nothing\n   \n"}) {
    const ScriptParse parsed = parse_script(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.script.actions.empty());
    EXPECT_EQ(parsed.script.end_us, 0);
  }
}

TEST(ScriptParser, InvalidLinesAreReportedWithTheirNumberAndNothingElseIsKept) {
  struct Case {
    const char* text;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"press z\njump\n", 2, "unknown script line \"jump\""},
      {"wait 1\n\n  Press z", 3, "unknown script line \"Press z\""},
      {"press\n", 1, "press needs one key name"},
      {"release a b\n", 1, "release needs one key name"},
      {"press shift\n", 1, "unknown key \"shift\""},
      {"press zz\n", 1, "unknown key \"zz\""},
      {"release f11\n", 1, "unknown key \"f11\""},
      {"wait\n", 1, "wait needs one number"},
      {"wait -1\n", 1, "not a number of seconds: \"-1\""},
      {"wait 1e3\n", 1, "not a number of seconds"},
      {"wait .\n", 1, "not a number of seconds"},
      {"wait 1.2.3\n", 1, "not a number of seconds"},
      {"wait inf\n", 1, "not a number of seconds"},
      {"wait 1234567890\n", 1, "not a number of seconds"},
      {"wait 999999999\n", 1, "the waits add up to more than a day (86400 seconds)"},
      {"wait 86400\nwait 0.000001\n", 2, "the waits add up to more than a day"},
      {"mouse 0 1\n", 1, "row must be a whole number from 1 to 25"},
      {"mouse 26 1\n", 1, "row must be"},
      {"mouse 1 81\n", 1, "column must be a whole number from 1 to 80"},
      {"mouse 1 x\n", 1, "column must be"},
      {"mouse 1.5 3\n", 1, "row must be"},
      {"mouse 3\n", 1, "mouse needs a row and a column"},
      {"down 1\n", 1, "down takes nothing after it"},
      {"screen now\n", 1, "screen takes nothing after it"},
      {"wait 0.5\nclock 12:00:00.00\n", 2, "clock must come before the first wait"},
      {"wait 0\nclock 12:00:00.00\n", 2, "clock must come before the first wait"},
      {"clock 24:00:00.00\n", 1, "not a time of day"},
      {"clock 12:60:00.00\n", 1, "not a time of day"},
      {"clock 1:00:00.00\n", 1, "not a time of day"},
      {"clock 12:00:00.5\n", 1, "not a time of day"},
      {"clock 12:00:00.1234567\n", 1, "not a time of day"},
      {"clock 12:00:00.12345x\n", 1, "not a time of day"},
      {"repeat\n", 1, "repeat needs one key name"},
      {"autorepeat on\n", 1, "autorepeat takes one word"},
      {"wait 1\nautorepeat off\n", 2, "autorepeat must come before the first wait"},
      {"clock\n", 1, "clock needs a time of day"},
      {"wait 1 # a trailing comment\n", 1, "wait needs one number"},
  };
  for (const Case& c : cases) {
    const ScriptParse parsed = parse_script(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error->line, c.line) << c.text;
    EXPECT_NE(parsed.error->message.find(c.message_part), std::string::npos)
        << c.text << " gave: " << parsed.error->message;
    // Valid lines before the mistake are dropped too: "press z" ahead of "jump" leaves no action.
    EXPECT_TRUE(parsed.script.actions.empty()) << c.text;
  }
}

TEST(ScriptParser, EveryKeyNameOfTheScriptLanguageIsKnown) {
  std::vector<std::string> names = {"`",      "-",         "=",       "[",   "]",   "\\",
                                    ";",      "'",         ",",       ".",   "/",   "space",
                                    "lshift", "rshift",    "ctrl",    "alt", "esc", "enter",
                                    "tab",    "backspace", "capslock"};
  for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
  for (int f = 1; f <= 10; ++f) names.push_back(std::string("f").append(std::to_string(f)));
  for (const std::string& name : names) {
    std::string script = "press ";
    script.append(name).append("\nrelease ").append(name).append("\n");
    const ScriptParse parsed = parse_script(script);
    ASSERT_TRUE(parsed.ok()) << name;
    ASSERT_EQ(parsed.script.actions.size(), 2u);
    EXPECT_EQ(parsed.script.actions[0].make_code, make_code_for_key_name(name).value()) << name;
    // The round trip from name to code and back must give the same spelling, so a second name for
    // one key would fail here.
    EXPECT_EQ(TakeRecorder::key_name(parsed.script.actions[0].make_code), name)
        << "a recorded take names the key as the script does";
  }
}

TEST(ScriptParser, OddBytesAreAnErrorNotACrash) {
  // The explicit length of 16 keeps the bytes after the NUL, where a plain C string would end at
  // "press ". Both lines are bad, and the first is the one reported.
  const std::string text("press \0z\nwait \xff\n", 16);
  const ScriptParse parsed = parse_script(text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error->line, 1);
}

// read_script on `text` as a file.
std::optional<ScriptParse> read_text(const std::string& text) {
  // The stream reads straight from the string's buffer, so it is closed before returning; mode
  // "rb" never writes through the cast pointer.
  std::FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (file == nullptr) return std::nullopt;
  std::optional<ScriptParse> parsed = read_script(file);
  std::fclose(file);
  return parsed;
}

TEST(ScriptParser, ALineOrAScriptPastItsBoundIsRefusedAtItsLineAndADayIsTheLongestTimeline) {
  // The limit leaves out the newline: "#" and the x's fill it exactly, so one more x is too many.
  const std::string longest_line = "#" + std::string(kLongestScriptLine_bytes - 1, 'x');
  // Comment lines of 4 KiB up to exactly the largest script.
  std::string largest_script;
  // Each comment is 1 + 4094 + 1 = 4096 bytes, so whole lines fill 64 MiB exactly, and one further
  // newline falls on the line after the last full one.
  const std::string comment = "#" + std::string(4094, 'x') + "\n";
  while (largest_script.size() < kLargestScript_bytes) largest_script += comment;
  struct Case {
    std::string name;
    std::string text;
    int line;  // 0: a valid script
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the longest line", "press z\n" + longest_line + "\nwait 1\n", 0, ""},
      {"a byte more", "press z\n" + longest_line + "x\nwait 1\n", 2,
       "the line is longer than 4096 bytes"},
      {"a byte more, no newline", "press z\n" + longest_line + "x", 2,
       "the line is longer than 4096 bytes"},
      {"an earlier mistake comes first", "jump\n" + longest_line + "x\n", 1,
       "unknown script line \"jump\""},
      {"the largest script", largest_script, 0, ""},
      {"a byte more", largest_script + "\n", static_cast<int>(kLargestScript_bytes / 4096) + 1,
       "the script is larger than 64 MiB"},
      {"a day of waits", "wait 86000\npress z\nwait 400\n", 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ScriptParse> read = read_text(c.text);
    ASSERT_TRUE(read.has_value()) << c.name;
    const ScriptParse parsed = parse_script(c.text);
    if (c.line == 0) {
      EXPECT_TRUE(read->ok()) << c.name << ": " << read->error->message;
      EXPECT_TRUE(parsed.ok()) << c.name;
      // A valid script has no error to look at, so the checks below must be skipped.
      continue;
    }
    ASSERT_FALSE(read->ok()) << c.name;
    EXPECT_EQ(read->error->line, c.line) << c.name;
    EXPECT_TRUE(read->error->message.starts_with(c.message))
        << c.name << " gave: " << read->error->message;
    EXPECT_TRUE(read->script.actions.empty()) << c.name;
    // Text handed to the parser whole is held to the same bound on a line.
    if (c.message.starts_with("the line")) {
      // Only the overlong-line cases get here; for the oversized script, nothing is asserted about
      // parse_script.
      ASSERT_FALSE(parsed.ok()) << c.name;
      EXPECT_EQ(parsed.error->line, c.line) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavra::headless
