// What a user types first: --help, --version, a wrong option, --script without its file,
// options that do not go together, settings out of range; and the man page made from the
// same table of options and registry of settings. Standard input and output are no
// terminal here, so nothing starts an organ by mistake.

#include "frontend/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "frontend/man_page.h"
#include "frontend/settings.h"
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
  EXPECT_THAT(text, HasSubstr("KAVRA_RELEASE_MS=N sets the 700 ms (50 to 5000)"));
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

// A mistake on the command line is a one-line error with status 2, and nothing runs: not
// even a script named beside it.
TEST(CommandLine, MistakesAreOneLineErrorsWithStatus2AndNothingRuns) {
  const std::string script = write_temporary_file("wait 0.5\n", ".kvs");
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"--frobnicate", "kavra: unknown option '--frobnicate' (try --help)\n"},
      {"--script '" + script + "' --frobnicate",
       "kavra: unknown option '--frobnicate' (try --help)\n"},
      {"-x --script '" + script + "'", "kavra: unknown option '-x' (try --help)\n"},
      {"--script", "kavra: --script needs a file name (or - for standard input)\n"},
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

// Sets environment variables for one scope, and puts back what was there.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& settings) {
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

// What does not apply or is not allowed is refused before anything is opened: one line
// naming the option or the variable, its value and what is allowed, status 2, no
// transcript and no file written; not even --sound-check's tone is played.
TEST(CommandLine, NonsenseIsRefusedInOneLineWithStatus2BeforeAnythingOpens) {
  const std::string script = write_temporary_file("wait 0.5\n", ".kvs");
  const std::string wav =
      ::testing::TempDir() + "kavra_refused_" + std::to_string(::getpid()) + ".wav";
  const struct {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string arguments;
    std::string says;
  } cases[] = {
      {{}, "--midi-channel 5", "--midi-channel 5 needs --midi"},
      {{}, "--midi-velocity 100", "--midi-velocity 100 needs --midi"},
      {{}, "--midi-connect P", "--midi-connect P needs --midi"},
      {{}, "--midi-api jack", "--midi-api jack needs --midi"},
      {{},
       "--script '" + script + "' --midi-channel 5",
       "--midi-channel 5 needs --midi or --midi-log"},
      {{},
       "--script '" + script + "' --midi --midi-connect P",
       "--midi-connect P goes with play in a terminal or --window, not --script"},
      {{},
       "--sound-check --wav '" + wav + "'",
       "--wav " + wav +
           " goes with play in a terminal, --window or --script FILE, not "
           "--sound-check"},
      {{},
       "--sound-check --no-sound",
       "--no-sound goes with play in a terminal or --window, not --sound-check"},
      {{},
       "--window --script '" + script + "'",
       "--script " + script +
           " does not go with --window: give one of --window, --script "
           "FILE or --sound-check"},
      {{},
       "--script '" + script + "' --sound-check",
       "--sound-check does not go with --script " + script +
           ": give one of --window, --script FILE or --sound-check"},
      {{}, "--window --layout de", "--layout de goes with play in a terminal, not --window"},
      {{},
       "--script '" + script + "' --record '" + wav + "'",
       "--record " + wav + " goes with play in a terminal or --window, not --script"},
      {{},
       "--script '" + script + "' --no-sound",
       "--no-sound goes with play in a terminal or --window, not --script"},
      {{}, "--force", "--force needs --record, --wav or --midi-file"},
      {{}, "--script '" + script + "' --force", "--force needs --wav or --midi-file"},
      {{}, "--layout ''", "--layout takes one layout's name, as us, de or de(nodeadkeys), not ''"},
      {{},
       "--layout us,de",
       "--layout takes one layout's name, as us, de or de(nodeadkeys), not 'us,de'"},
      {{},
       "--layout 'de(nodeadkeys'",
       "--layout takes one layout's name, as us, de or de(nodeadkeys), not 'de(nodeadkeys'"},
      {{}, "--layout", "--layout needs a keyboard layout's name (us, de, fr, ...)"},
      {{}, "--script ''", "--script needs a file name (or - for standard input)"},
      {{}, "--record ''", "--record needs a file name"},
      {{}, "--midi --midi-connect ''", "--midi-connect needs a port name, such as FLUID:midi_00"},
      {{},
       "--script '" + script + "' --wav first.wav --wav '" + wav + "'",
       "--wav is given twice, as first.wav and " + wav + ": give it once"},
      {{},
       "--record first.kvs --record second.kvs",
       "--record is given twice, as first.kvs and second.kvs: give it once"},
  };
  const struct {
    const char* name;
    const char* value;
    const char* allowed;
  } settings[] = {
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
  std::vector<
      std::tuple<std::vector<std::pair<std::string, std::string>>, std::string, std::string>>
      all;
  for (const auto& c : cases) all.emplace_back(c.environment, c.arguments, c.says);
  for (const auto& s : settings) {
    // A setting is refused whichever run it would have gone to.
    for (const std::string& arguments :
         {"--script '" + script + "'", std::string("--sound-check"), std::string("--window")}) {
      all.emplace_back(std::vector<std::pair<std::string, std::string>>{{s.name, s.value}},
                       arguments,
                       std::string(s.name) + " takes " + s.allowed + ", not '" + s.value + "'");
    }
  }
  for (const auto& [environment, arguments, says] : all) {
    const ScopedEnvironment scoped(environment);
    const std::string what =
        (environment.empty() ? "" : environment[0].first + "=" + environment[0].second + " ") +
        arguments;
    const HeadlessRun run = run_kavra(arguments + " < /dev/null");
    EXPECT_EQ(run.exit_status, 2) << what;
    EXPECT_THAT(run.lines, IsEmpty()) << what;
    EXPECT_EQ(run.error_output, "kavra: " + says + "\n") << what;
    EXPECT_FALSE(std::filesystem::exists(wav)) << what << ": a file was written";
  }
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

// The values the settings take keep working, at the ends of their ranges, and a variable
// set to "" counts as not set.
TEST(CommandLine, SettingsInRangeAndEmptyOnesAreTaken) {
  const std::vector<std::pair<std::string, std::string>> accepted[] = {
      {{"KAVRA_AUDIO_FRAMES", "32"}},       {{"KAVRA_AUDIO_FRAMES", "8192"}},
      {{"KAVRA_AUDIO_FRAMES", ""}},         {{"KAVRA_RELEASE_MS", "50"}},
      {{"KAVRA_RELEASE_MS", "5000"}},       {{"KAVRA_RELEASE_MS", ""}},
      {{"KAVRA_LAYOUT", "de(nodeadkeys)"}}, {{"KAVRA_LAYOUT", ""}},
      {{"KAVRA_AUDIO_REALTIME", "0"}},      {{"KAVRA_AUDIO_REALTIME", "1"}},
      {{"KAVRA_NO_IDLE_WAIT", "1"}},        {{"KAVRA_NO_IDLE_WAIT", "0"}},
      {{"KAVRA_NO_IDLE_WAIT", ""}},         {{"KAVRA_TRANSCRIPT", "anything"}},
  };
  for (const auto& environment : accepted) {
    const ScopedEnvironment scoped(environment);
    const HeadlessRun run = run_kavra_script(
        "press space\nrelease space\nwait 0.2\npress z\nwait 0.1\n", "< /dev/null");
    const std::string what = environment[0].first + "=" + environment[0].second;
    EXPECT_EQ(run.exit_status, 0) << what << ": " << run.error_output;
    EXPECT_THAT(run.error_output, IsEmpty()) << what;
    EXPECT_THAT(joined(run.lines), HasSubstr(" play \"")) << what;
  }
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The man page as a reader sees it, on one endless line with single spaces, so that a
// text can be looked for whatever the page's line breaks.
std::string rendered_on_one_line(const std::string& page_path) {
  const std::string command = "MANWIDTH=4000 LC_ALL=C.UTF-8 man -l '" + page_path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  std::string single;
  for (const char c : text) {
    if (c == ' ' && !single.empty() && single.back() == ' ') continue;
    single += c;
  }
  return single;
}

// The man page is made from the same table of options and registry of settings as the
// program: each option with its argument and help, each setting with what it does, takes
// and defaults to.
// The man page made from doc/kavra.6.in as the build makes it, its source and as rendered
// (rendered_on_one_line); false when it could not be made.
bool made_man_page(std::string& source, std::string& text) {
  const std::string page = ::testing::TempDir() + "kavra_" + std::to_string(::getpid()) + ".6";
  const std::string make = std::string("'") + KAVRA_MAKE_MAN_PAGE + "' '" + KAVRA_SOURCE_DIR +
                           "/doc/kavra.6.in' '" + page + "'";
  if (std::system(make.c_str()) != 0) return false;
  source = read_text(page);
  text = rendered_on_one_line(page);
  std::remove(page.c_str());
  return true;
}

TEST(ManPage, BuiltFromTheTablesItHasEveryOptionAndSettingWithItsText) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "no man(1)";
  std::string source, text;
  ASSERT_TRUE(made_man_page(source, text));
  EXPECT_THAT(source, ::testing::Not(HasSubstr("@KAVRA_")));
  for (const OptionRow& row : option_table()) {
    std::string term(row.name);
    if (!row.argument.empty()) term += " " + std::string(row.argument);
    EXPECT_THAT(text, HasSubstr(" " + term + " " + std::string(row.help) + " ")) << row.name;
  }
  for (const SettingRow& setting : setting_table()) {
    EXPECT_THAT(text, HasSubstr(" " + std::string(setting.name) + " " + std::string(setting.doc) +
                                " It takes " + std::string(setting.allowed) + "; by default " +
                                std::string(setting.default_value) + ". "))
        << setting.name;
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
  std::string source, text;
  ASSERT_TRUE(made_man_page(source, text));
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
