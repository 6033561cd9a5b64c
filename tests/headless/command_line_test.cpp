// What a user types first: --help, --version, a wrong option, --script without its file,
// options that do not go together, settings out of range, read in-process from the table
// of options and the registry of settings, with a few runs of the real program for its
// status and its one-line error; and the man page and the README held against those
// tables and the constants. Standard input and output are no terminal here, so nothing
// starts an organ by mistake.

#include "frontend/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/sound_card_settings.h"
#include "frontend/first_release.h"
#include "frontend/man_page.h"
#include "frontend/settings.h"
#include "frontend/terminal/release_inference.h"
#include "headless/headless_run.h"

namespace kavra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The words of `text`, punctuation left out.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == ',' || c == ';' || c == '(' || c == ')' || c == '.') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

TEST(CommandLine, HelpListsEveryOptionAndTheKeyReleaseTiersAndEndsWell) {
  const HeadlessRun run = run_kavra("--help < /dev/null");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_THAT(run.error_output, IsEmpty());
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0].rfind("Usage: kavra [--window] [--no-mouse]", 0), 0u) << run.lines[0];
  const std::string text = joined(run.lines);
  for (const char* option : {"--window", "--script FILE", "--no-mouse", "--help", "--version"}) {
    EXPECT_THAT(text, HasSubstr("  " + std::string(option) + " ")) << option;
  }
  EXPECT_THAT(text,
              HasSubstr("KAVRA_RELEASE_MS=N sets the " + std::to_string(FirstRelease::kDefaultMs) +
                        " ms (" + std::to_string(FirstRelease::kShortestMs) + " to " +
                        std::to_string(FirstRelease::kLongestMs) + ")"));
  // Without a terminal there is no terminal to ask, so no line on this one.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("This terminal")));
}

// --help fits an 80-column terminal, whichever layout it tells of (a long layout's name and
// description make the longest line).
TEST(CommandLine, HelpHasNoLineOver80Columns) {
  for (const char* layout : {"us", "de(nodeadkeys)", "xx"}) {
    const HeadlessRun run = run_kavra(std::string("--help --layout '") + layout + "' < /dev/null");
    EXPECT_EQ(run.exit_status, 0) << layout;
    for (const std::string& line : run.lines) {
      EXPECT_LE(line.size(), 80u) << layout << ": " << line;
    }
  }
}

TEST(CommandLine, VersionIsOneLineAndEndsWell) {
  const HeadlessRun run = run_kavra("--version < /dev/null");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_THAT(run.lines, ElementsAre(MatchesRegex("kavra [0-9]+\\.[0-9]+(\\.[0-9]+)?")));
  EXPECT_THAT(run.error_output, IsEmpty());
}

// The errors a command line gets, in-process from the table of options: one line naming the
// option, its value and what is allowed.
TEST(CommandLine, EachMistakeGetsItsOneLineError) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate' (try --help)"},
      {{"--script", "a.kvs", "--frobnicate"}, "unknown option '--frobnicate' (try --help)"},
      {{"-x", "--script", "a.kvs"}, "unknown option '-x' (try --help)"},
      {{"--script"}, "--script needs a file name (or - for standard input)"},
      {{"--no-mouse", "--script"}, "--script needs a file name (or - for standard input)"},
      {{"--midi-channel", "5"}, "--midi-channel 5 needs --midi"},
      {{"--midi-velocity", "100"}, "--midi-velocity 100 needs --midi"},
      {{"--midi-connect", "P"}, "--midi-connect P needs --midi"},
      {{"--midi-api", "jack"}, "--midi-api jack needs --midi"},
      {{"--midi", "--midi-api", "oss"}, "--midi-api takes alsa or jack, not 'oss'"},
      {{"--midi", "--midi-api", ""}, "--midi-api takes alsa or jack, not ''"},
      {{"--midi", "--midi-channel", "17"}, "--midi-channel takes a channel from 1 to 16, not '17'"},
      {{"--midi", "--midi-velocity", "0"},
       "--midi-velocity takes a velocity from 1 to 127, not '0'"},
      {{"--script", "a.kvs", "--midi-channel", "5"}, "--midi-channel 5 needs --midi or --midi-log"},
      {{"--script", "a.kvs", "--midi", "--midi-connect", "P"},
       "--midi-connect P goes with play in a terminal or --window, not --script"},
      {{"--sound-check", "--wav", "a.wav"},
       "--wav a.wav goes with play in a terminal, --window or --script FILE, not --sound-check"},
      {{"--sound-check", "--no-sound"},
       "--no-sound goes with play in a terminal or --window, not --sound-check"},
      {{"--window", "--script", "a.kvs"},
       "--script a.kvs does not go with --window: give one of --window, --script FILE or "
       "--sound-check"},
      {{"--script", "a.kvs", "--sound-check"},
       "--sound-check does not go with --script a.kvs: give one of --window, --script FILE or "
       "--sound-check"},
      {{"--window", "--layout", "de"}, "--layout de goes with play in a terminal, not --window"},
      {{"--script", "a.kvs", "--record", "b.kvs"},
       "--record b.kvs goes with play in a terminal or --window, not --script"},
      {{"--script", "a.kvs", "--no-sound"},
       "--no-sound goes with play in a terminal or --window, not --script"},
      {{"--force"}, "--force needs --record, --wav or --midi-file"},
      {{"--script", "a.kvs", "--force"}, "--force needs --wav or --midi-file"},
      {{"--layout", ""}, "--layout takes one layout's name, as us, de or de(nodeadkeys), not ''"},
      {{"--layout", "us,de"},
       "--layout takes one layout's name, as us, de or de(nodeadkeys), not 'us,de'"},
      {{"--layout", "de(nodeadkeys"},
       "--layout takes one layout's name, as us, de or de(nodeadkeys), not 'de(nodeadkeys'"},
      {{"--layout"}, "--layout needs a keyboard layout's name (us, de, fr, ...)"},
      {{"--script", ""}, "--script needs a file name (or - for standard input)"},
      {{"--record", ""}, "--record needs a file name"},
      {{"--midi", "--midi-connect", ""}, "--midi-connect needs a port name, such as FLUID:midi_00"},
      {{"--script", "a.kvs", "--wav", "first.wav", "--wav", "b.wav"},
       "--wav is given twice, as first.wav and b.wav: give it once"},
      {{"--record", "first.kvs", "--record", "second.kvs"},
       "--record is given twice, as first.kvs and second.kvs: give it once"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> arguments;
    std::string what;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument.c_str());
      what += argument + " ";
    }
    CommandLine line;
    std::string error;
    EXPECT_FALSE(parse_command_line(arguments, line, error)) << what;
    EXPECT_EQ(error, c.says) << what;
  }
}

// An option that lists its choices takes each of them and says so in its help.
TEST(CommandLine, AnOptionWithChoicesTakesEachAndListsThemInItsHelp) {
  for (const OptionRow& row : option_table()) {
    for (const std::string_view choice : row.choices) {
      const std::string name(row.name), value(choice);
      std::vector<const char*> arguments = {name.c_str(), value.c_str()};
      // With the first option it needs beside it (the table's names end in a NUL).
      if (!row.needs_one_of[0].empty()) arguments.push_back(row.needs_one_of[0].data());
      CommandLine line;
      std::string error;
      EXPECT_TRUE(parse_command_line(arguments, line, error))
          << name << " " << value << ": " << error;
      EXPECT_THAT(row.help_text(), HasSubstr(value)) << name;
    }
  }
  CommandLine line;
  std::string error;
  const std::vector<const char*> jack = {"--midi", "--midi-api", "jack"};
  ASSERT_TRUE(parse_command_line(jack, line, error)) << error;
  EXPECT_EQ(line.options.midi.api, "jack");
}

// The real program: a mistake is one line on standard error with status 2, and nothing
// runs, not even a script named beside it.
TEST(CommandLine, MistakesAreOneLineErrorsWithStatus2AndNothingRuns) {
  const std::string script = write_temporary_file("wait 0.5\n", ".kvs");
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"--script '" + script + "' --frobnicate",
       "kavra: unknown option '--frobnicate' (try --help)\n"},
      {"--no-mouse --script", "kavra: --script needs a file name (or - for standard input)\n"},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = run_kavra(c.arguments + " < /dev/null");
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_THAT(run.lines, IsEmpty()) << c.arguments;
    EXPECT_EQ(run.error_output, c.says) << c.arguments;
  }
  std::remove(script.c_str());
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// Sets environment variables for one scope, and puts back what was there.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Variables& settings) {
    for (const auto& [name, value] : settings) {
      const char* before = std::getenv(name.c_str());
      saved_.push_back(
          {name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Reads one setting, as if the environment held only it.
bool read_one_setting(const std::string& name, const std::string& value, RunOptions& options,
                      std::string& error) {
  return read_settings(
      [&](std::string_view asked) {
        return asked == name ? std::optional<std::string>(value) : std::nullopt;
      },
      options, error);
}

// A value a setting does not take is refused in one line naming the variable, its value
// and what it takes, and leaves the options as they were.
TEST(Settings, EachValueNotAllowedIsRefusedInOneLine) {
  const struct {
    const char* name;
    const char* value;
    const char* allowed;
  } cases[] = {
      {"KAVRA_AUDIO_FRAMES", "0", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "abc", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "7", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "31", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "8193", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "100000", "a whole number of frames from 32 to 8192"},
      {"KAVRA_AUDIO_FRAMES", "256 ", "a whole number of frames from 32 to 8192"},
      {"KAVRA_RELEASE_MS", "10", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_RELEASE_MS", "49", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_RELEASE_MS", "5001", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_RELEASE_MS", "abc", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_RELEASE_MS", "300ms", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_RELEASE_MS", "-300", "a whole number of milliseconds from 50 to 5000"},
      {"KAVRA_LAYOUT", "us,de", "one layout's name, as us, de or de(nodeadkeys)"},
      {"KAVRA_AUDIO_REALTIME", "no", "0 or 1"},
      {"KAVRA_NO_IDLE_WAIT", "yes", "0 or 1"},
      {"KAVRA_TRANSCRIPT", "/dev/full", "the name of a file that can be written"},
      {"KAVRA_TRANSCRIPT", "no/such/folder/transcript", "the name of a file that can be written"},
      {"KAVRA_TRANSCRIPT", "/", "the name of a file that can be written"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    std::string error;
    const std::string what = std::string(c.name) + "=" + c.value;
    EXPECT_FALSE(read_one_setting(c.name, c.value, options, error)) << what;
    EXPECT_EQ(error, std::string(c.name) + " takes " + c.allowed + ", not '" + c.value + "'")
        << what;
    EXPECT_EQ(options.sound_card.buffer_frames, RunOptions{}.sound_card.buffer_frames) << what;
    EXPECT_FALSE(options.first_release_ms) << what;
  }
}

// What each setting's values do to the run's options, at the ends of their ranges; a
// variable set to "" counts as not set.
TEST(Settings, ValuesInRangeReachTheRunsOptions) {
  using Check = bool (*)(const RunOptions&);
  const struct {
    const char* name;
    const char* value;
    Check holds;
  } cases[] = {
      {"KAVRA_AUDIO_FRAMES", "32",
       [](const RunOptions& o) { return o.sound_card.buffer_frames == 32; }},
      {"KAVRA_AUDIO_FRAMES", "8192",
       [](const RunOptions& o) { return o.sound_card.buffer_frames == 8192; }},
      {"KAVRA_AUDIO_FRAMES", "",
       [](const RunOptions& o) { return o.sound_card.buffer_frames == 256; }},
      {"KAVRA_RELEASE_MS", "50", [](const RunOptions& o) { return o.first_release_ms == 50; }},
      {"KAVRA_RELEASE_MS", "5000", [](const RunOptions& o) { return o.first_release_ms == 5000; }},
      {"KAVRA_RELEASE_MS", "", [](const RunOptions& o) { return !o.first_release_ms; }},
      {"KAVRA_LAYOUT", "de(nodeadkeys)",
       [](const RunOptions& o) { return o.kavra_layout == "de(nodeadkeys)"; }},
      {"KAVRA_LAYOUT", "", [](const RunOptions& o) { return !o.kavra_layout; }},
      {"KAVRA_AUDIO_REALTIME", "0", [](const RunOptions& o) { return !o.sound_card.realtime; }},
      {"KAVRA_AUDIO_REALTIME", "1", [](const RunOptions& o) { return o.sound_card.realtime; }},
      {"KAVRA_NO_IDLE_WAIT", "1", [](const RunOptions& o) { return !o.idle_wait; }},
      {"KAVRA_NO_IDLE_WAIT", "0", [](const RunOptions& o) { return o.idle_wait; }},
      {"KAVRA_NO_IDLE_WAIT", "", [](const RunOptions& o) { return o.idle_wait; }},
      {"KAVRA_TRANSCRIPT", "anything",
       [](const RunOptions& o) { return o.transcript_path == "anything"; }},
  };
  for (const auto& c : cases) {
    RunOptions options;
    std::string error;
    const std::string what = std::string(c.name) + "=" + c.value;
    EXPECT_TRUE(read_one_setting(c.name, c.value, options, error)) << what << ": " << error;
    EXPECT_TRUE(c.holds(options)) << what;
  }
}

// Where each whole-number setting and option lands in the run's options; for the first
// release time-out, unset means the terminal's default.
int whole_number_in_options(std::string_view name, const RunOptions& options) {
  if (name == "KAVRA_AUDIO_FRAMES") return options.sound_card.buffer_frames;
  if (name == "KAVRA_RELEASE_MS") {
    const auto terminal_default =
        static_cast<int>(std::lround(terminal::ReleaseTiming{}.first_release_s * 1000));
    return options.first_release_ms.value_or(terminal_default);
  }
  if (name == "--midi-channel") return options.midi.channel;
  if (name == "--midi-velocity") return options.midi.velocity;
  ADD_FAILURE() << name << " needs a place in this test";
  return -1;
}

// A whole-number setting or option takes its lowest and highest into the run's options,
// refuses one past either end, holds the default it states when not given, and its texts
// state those numbers.
TEST(WholeNumbers, EachTakesItsRangeHoldsItsDefaultAndStatesThem) {
  // Reads `value` for `name`, a setting's or an option's, into `options`.
  const auto read = [](const std::string& name, const std::string& value, const std::string& beside,
                       RunOptions& options) {
    std::string error;
    if (name.starts_with("KAVRA_")) return read_one_setting(name, value, options, error);
    CommandLine line;
    std::vector<const char*> arguments = {name.c_str(), value.c_str()};
    if (!beside.empty()) arguments.push_back(beside.c_str());
    const bool parsed = parse_command_line(arguments, line, error);
    options = line.options;
    return parsed;
  };
  struct Row {
    std::string name;
    const WholeNumberRange* range;
    std::string texts;   // what --help, the man page and the error line say of it
    std::string beside;  // an option it needs given with it
  };
  std::vector<Row> rows;
  for (const SettingRow& row : setting_table()) {
    if (row.whole_number == nullptr) continue;
    rows.push_back(
        {std::string(row.name), row.whole_number, row.takes() + " " + row.by_default(), ""});
  }
  for (const OptionRow& row : option_table()) {
    if (row.whole_number == nullptr) continue;
    rows.push_back({std::string(row.name), row.whole_number, row.help_text(),
                    std::string(row.needs_one_of[0])});
  }
  EXPECT_EQ(rows.size(), 4u);
  for (const Row& row : rows) {
    const WholeNumberRange& range = *row.range;
    EXPECT_EQ(whole_number_in_options(row.name, RunOptions{}), range.default_value) << row.name;
    for (const int value : {range.lowest, range.highest}) {
      RunOptions options;
      EXPECT_TRUE(read(row.name, std::to_string(value), row.beside, options)) << row.name;
      EXPECT_EQ(whole_number_in_options(row.name, options), value) << row.name;
    }
    for (const int value : {range.lowest - 1, range.highest + 1}) {
      RunOptions options;
      EXPECT_FALSE(read(row.name, std::to_string(value), row.beside, options)) << row.name;
    }
    EXPECT_THAT(words_of(row.texts), ::testing::IsSupersetOf({std::to_string(range.lowest),
                                                              std::to_string(range.highest),
                                                              std::to_string(range.default_value)}))
        << row.name << ": " << row.texts;
  }
}

// The real program refuses a setting it cannot take before anything is opened, whichever
// run it would have gone to: one line, status 2, no transcript, no file written, not even
// --sound-check's tone; and it runs with settings it takes.
TEST(CommandLine, ASettingRefusedStopsTheProgramBeforeAnythingOpens) {
  const std::string script = write_temporary_file("wait 0.5\n", ".kvs");
  const std::string wav =
      ::testing::TempDir() + "kavra_refused_" + std::to_string(::getpid()) + ".wav";
  for (const std::string& arguments : {"--script '" + script + "' --wav '" + wav + "'",
                                       std::string("--sound-check"), std::string("--window")}) {
    const ScopedEnvironment scoped(Variables{{"KAVRA_RELEASE_MS", "5001"}});
    const HeadlessRun run = run_kavra(arguments + " < /dev/null");
    EXPECT_EQ(run.exit_status, 2) << arguments;
    EXPECT_THAT(run.lines, IsEmpty()) << arguments;
    EXPECT_EQ(run.error_output,
              "kavra: KAVRA_RELEASE_MS takes a whole number of milliseconds from 50 to 5000, "
              "not '5001'\n")
        << arguments;
    EXPECT_FALSE(std::filesystem::exists(wav)) << arguments << ": a file was written";
  }
  {
    const HeadlessRun run = run_kavra("--sound-check --wav '" + wav + "' < /dev/null");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_THAT(run.lines, IsEmpty());
    EXPECT_EQ(run.error_output, "kavra: --wav " + wav +
                                    " goes with play in a terminal, --window or --script FILE, "
                                    "not --sound-check\n");
    EXPECT_FALSE(std::filesystem::exists(wav)) << "a file was written";
  }
  const ScopedEnvironment scoped(
      Variables{{"KAVRA_AUDIO_FRAMES", "32"}, {"KAVRA_RELEASE_MS", "5000"}});
  const HeadlessRun run =
      run_kavra_script("press space\nrelease space\nwait 0.2\npress z\nwait 0.1\n", "< /dev/null");
  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_THAT(run.error_output, IsEmpty());
  EXPECT_THAT(joined(run.lines), HasSubstr(" play \""));
  std::remove(script.c_str());
}

// An option that takes one value is given once: a second one is refused, whichever the
// option, rather than one of them silently kept; --midi-connect gathers every port.
TEST(CommandLine, AnOptionThatTakesOneValueIsRefusedWhenGivenTwice) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"--script", "a.kvs"},     {"--layout", "de"},       {"--record", "a.kvs"},
      {"--wav", "a.wav"},        {"--midi-file", "a.mid"}, {"--midi-api", "jack"},
      {"--midi-connect", "A:0"}, {"--midi-channel", "3"},  {"--midi-velocity", "90"},
  };
  for (const OptionRow& row : option_table()) {
    if (row.argument.empty()) continue;
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const auto& known) { return known.first == row.name; });
    ASSERT_NE(value, values.end()) << row.name << " needs a value in this test";
    const std::string name(row.name);
    const std::vector<const char*> arguments = {name.c_str(), value->second.c_str(), name.c_str(),
                                                "other"};
    CommandLine line;
    std::string error;
    const bool parsed = parse_command_line(arguments, line, error);
    if (row.repeatable) {
      EXPECT_THAT(error, ::testing::Not(HasSubstr("twice"))) << name;
      continue;
    }
    EXPECT_FALSE(parsed) << name;
    EXPECT_EQ(error, name + " is given twice, as " + value->second + " and other: give it once");
  }
  CommandLine line;
  std::string error;
  const std::vector<const char*> ports = {"--midi", "--midi-connect", "A:0", "--midi-connect",
                                          "B:1"};
  ASSERT_TRUE(parse_command_line(ports, line, error)) << error;
  EXPECT_THAT(line.options.midi.connect, ElementsAre("A:0", "B:1"));
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with each run of blanks and line breaks made one space, without those at the ends.
std::string single_spaced(const std::string& text) {
  std::string single;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (single.empty() || single.back() == ' ')) continue;
    single += blank ? ' ' : c;
  }
  if (!single.empty() && single.back() == ' ') single.pop_back();
  return single;
}

// The man page as man(1) shows it, its lines unbroken.
std::vector<std::string> rendered_lines(const std::string& page_path) {
  const std::string command = "MANWIDTH=4000 LC_ALL=C.UTF-8 man -l '" + page_path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe == nullptr) return {};
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The man page made from doc/kavra.6.in as the build makes it: its source, and its lines as
// man(1) shows them. Empty when it could not be made.
struct ManPage {
  std::string source;
  std::vector<std::string> lines;

  std::size_t indent_of(const std::string& line) const { return line.find_first_not_of(' '); }

  // The lines of the section headed `name`, up to the next heading.
  std::vector<std::string> section(const std::string& name) const {
    std::vector<std::string> found;
    bool in = false;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] != ' ') {
        in = line == name;
      } else if (in && indent_of(line) != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

  // What the page says under the entry `term` of section `name`: the rest of its line and
  // the lines indented deeper below it, single-spaced; nullopt when there is no such entry.
  std::optional<std::string> entry(const std::string& name, const std::string& term) const {
    const std::vector<std::string> lines = section(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t indent = indent_of(lines[i]);
      const std::string text = lines[i].substr(indent);
      if (text != term && text.rfind(term + " ", 0) != 0) continue;
      std::string body = text.substr(term.size());
      for (std::size_t j = i + 1; j < lines.size() && indent_of(lines[j]) > indent; ++j) {
        body += " " + lines[j];
      }
      return single_spaced(body);
    }
    return std::nullopt;
  }

  // The whole page on one line, single-spaced.
  std::string text() const { return single_spaced(joined(lines)); }
};

ManPage made_man_page() {
  ManPage made;
  const std::string page = ::testing::TempDir() + "kavra_" + std::to_string(::getpid()) + ".6";
  const std::string make = std::string("'") + KAVRA_MAKE_MAN_PAGE + "' '" + KAVRA_SOURCE_DIR +
                           "/doc/kavra.6.in' '" + page + "'";
  if (std::system(make.c_str()) != 0) return made;
  made.source = read_text(page);
  made.lines = rendered_lines(page);
  std::remove(page.c_str());
  return made;
}

// Each option's entry says what the table's help says; each setting's entry tells what it
// does and the registry's numbers: its lowest, highest and default, in its unit.
TEST(ManPage, EachOptionAndSettingHasAnEntryWithWhatItsRowHolds) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "no man(1)";
  const ManPage page = made_man_page();
  ASSERT_FALSE(page.lines.empty());
  EXPECT_THAT(page.source, ::testing::Not(HasSubstr("@KAVRA_")));
  for (const OptionRow& row : option_table()) {
    std::string term(row.name);
    if (!row.argument.empty()) term += " " + std::string(row.argument);
    EXPECT_EQ(page.entry("OPTIONS", term), single_spaced(row.help_text())) << term;
  }
  for (const SettingRow& row : setting_table()) {
    const std::optional<std::string> entry = page.entry("ENVIRONMENT", std::string(row.name));
    ASSERT_TRUE(entry) << row.name;
    EXPECT_THAT(*entry, HasSubstr(std::string(row.doc))) << row.name;
    if (row.whole_number == nullptr) {
      EXPECT_THAT(*entry, HasSubstr(std::string(row.allowed))) << row.name;
      EXPECT_THAT(*entry, HasSubstr(std::string(row.default_value))) << row.name;
      continue;
    }
    const WholeNumberRange& range = *row.whole_number;
    EXPECT_THAT(
        words_of(*entry),
        ::testing::IsSupersetOf({std::to_string(range.lowest), std::to_string(range.highest),
                                 std::to_string(range.default_value), std::string(range.unit)}))
        << row.name << ": " << *entry;
  }
}

// The synopsis has a line for each way to run, chosen by each option that chooses one, and
// on it every option that goes with that run (--help and --version go with any and are left
// out), each with its argument.
TEST(ManPage, TheSynopsisHasEveryRunWithEveryOptionThatGoesWithIt) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "no man(1)";
  const ManPage page = made_man_page();
  // Each form: the words before its first '[', and what stands in its brackets.
  struct Form {
    std::string head;
    std::set<std::string> options;
  };
  std::vector<Form> forms;
  const std::vector<std::string> lines = page.section("SYNOPSIS");
  ASSERT_FALSE(lines.empty());
  const std::size_t indent = page.indent_of(lines[0]);
  for (const std::string& line : lines) {
    if (page.indent_of(line) == indent) forms.push_back({});
    ASSERT_FALSE(forms.empty());
    Form& form = forms.back();
    const std::string text = line.substr(page.indent_of(line));
    const std::size_t first = text.find('[');
    if (form.head.empty()) form.head = single_spaced(text.substr(0, first));
    for (std::size_t open = first; open != std::string::npos; open = text.find('[', open + 1)) {
      form.options.insert(text.substr(open + 1, text.find(']', open) - open - 1));
    }
  }
  const auto term = [](const OptionRow& row) {
    return std::string(row.name) + (row.argument.empty() ? "" : " " + std::string(row.argument));
  };
  std::set<std::string> heads;
  for (const Form& form : forms) heads.insert(form.head);
  std::set<std::string> wanted_heads = {"kavra"};
  for (const OptionRow& row : option_table()) {
    // --window is a choice of the first line; the others begin lines of their own.
    if (row.chooses_run && (row.applies_to & kLiveRuns) == 0) {
      wanted_heads.insert("kavra " + term(row));
    }
  }
  EXPECT_EQ(heads, wanted_heads);
  for (const Form& form : forms) {
    const OptionRow* chooser = nullptr;
    for (const OptionRow& row : option_table()) {
      if (form.head == "kavra " + term(row)) chooser = &row;
    }
    const unsigned run = chooser != nullptr ? chooser->applies_to : kLiveRuns;
    std::set<std::string> wanted;
    for (const OptionRow& row : option_table()) {
      if (&row != chooser && row.applies_to != kEveryRun && (row.applies_to & run) != 0) {
        wanted.insert(term(row));
      }
    }
    EXPECT_EQ(form.options, wanted) << form.head;
  }
}

// The numbers the man page's prose states are the constants the program runs with.
TEST(ManPage, ItsProseStatesTheConstantsNumbers) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "no man(1)";
  const std::string text = made_man_page().text();
  EXPECT_THAT(text, HasSubstr("a key counts as held for " +
                              std::to_string(FirstRelease::kDefaultMs) + " ms"));
  EXPECT_THAT(text, HasSubstr("a buffer of " +
                              std::to_string(SoundCardSettings::kDefaultBufferFrames) + " frames"));
}

// What the README says of the first release time-out and the sound card's buffer is what
// the program does.
TEST(Readme, ItsNumbersAreTheConstants) {
  const std::string text = single_spaced(read_text(std::string(KAVRA_SOURCE_DIR) + "/README.md"));
  ASSERT_FALSE(text.empty());
  // Each statement: the words before its numbers, and the numbers, which stand apart by
  // a sign or two ("50–5000").
  const struct {
    const char* before;
    std::vector<int> numbers;
  } statements[] = {
      {"a key counts as held for ", {FirstRelease::kDefaultMs}},
      {"`KAVRA_RELEASE_MS` (", {FirstRelease::kShortestMs, FirstRelease::kLongestMs}},
      {"at 48000 Hz with a ", {SoundCardSettings::kDefaultBufferFrames}},
      {"`PIPEWIRE_LATENCY` (`", {SoundCardSettings::kDefaultBufferFrames}},
  };
  for (const auto& statement : statements) {
    std::size_t at = text.find(statement.before);
    ASSERT_NE(at, std::string::npos) << statement.before;
    at += std::string_view(statement.before).size();
    for (const int number : statement.numbers) {
      while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      ASSERT_LT(at, text.size()) << statement.before;
      const std::size_t digits = text.find_first_not_of("0123456789", at);
      EXPECT_EQ(text.substr(at, digits - at), std::to_string(number)) << statement.before;
      at = digits;
    }
  }
}

// How to choose the sound driver is told by --help and the man page, not only the README.
TEST(CommandLine, HelpAndTheManPageTellHowToChooseTheSoundDriver) {
  const HeadlessRun run = run_kavra("--help < /dev/null");
  EXPECT_EQ(run.exit_status, 0);
  const std::string help = joined(run.lines);
  EXPECT_THAT(help, HasSubstr("SDL_AUDIODRIVER chooses the driver"));
  EXPECT_THAT(help, HasSubstr("SDL_AUDIODRIVER=jack\nplays through KAVRA's own JACK client"));
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "no man(1)";
  const std::string text = made_man_page().text();
  EXPECT_THAT(text, HasSubstr("SDL_AUDIODRIVER the sound driver, by SDL's name for it "
                              "(pulseaudio, pipewire, alsa, ...)"));
  EXPECT_THAT(text, HasSubstr("jack plays through KAVRA's own JACK client"));
}

// Started where it cannot play (no display, and one of its streams not a terminal), it
// says which stream is the trouble: `kavra > out.txt` and `echo | kavra` differ. util-linux's
// `script` gives the other stream a terminal.
TEST(CommandLine, WithoutATerminalOrADisplayItNamesTheStreamThatIsNoTerminal) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const std::string binary = std::string("'") + KAVRA_BINARY + "'";
  const struct {
    std::string arguments;
    const char* stream;
  } cases[] = {
      {"< /dev/null", "standard input and output are"},
      {"</dev/null 2>/dev/null; script -qec \"" + binary + " > /dev/null\" /dev/null",
       "standard output is"},
      {"</dev/null 2>/dev/null; script -qec \"echo | " + binary + "\" /dev/null",
       "standard input is"},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = run_kavra(c.arguments);
    const std::string says = std::string("kavra: ") + c.stream +
                             " not a terminal and there is no display; run it in a terminal, or"
                             " use --window or --script FILE";
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_THAT(run.error_output + joined(run.lines), HasSubstr(says)) << c.arguments;
  }
}

}  // namespace
}  // namespace kavra::testing
