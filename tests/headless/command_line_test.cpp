// What a user types first: --help, --version, a wrong option, --script without its file.
// Standard input and output are no terminal here, so nothing starts an organ by mistake.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
  const HeadlessRun run = RunKavra("--help < /dev/null");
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

TEST(CommandLine, VersionIsOneLineAndEndsWell) {
  const HeadlessRun run = RunKavra("--version < /dev/null");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_THAT(run.lines, ElementsAre(MatchesRegex("kavra [0-9]+\\.[0-9]+(\\.[0-9]+)?")));
  EXPECT_THAT(run.error_output, IsEmpty());
}

// A mistake on the command line is a one-line error with status 2, and nothing runs: not
// even a script named beside it.
TEST(CommandLine, MistakesAreOneLineErrorsWithStatus2AndNothingRuns) {
  const std::string script = WriteTemporaryFile("wait 0.5\n", ".kvs");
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
    const HeadlessRun run = RunKavra(c.arguments + " < /dev/null");
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_THAT(run.lines, IsEmpty()) << c.arguments;
    EXPECT_EQ(run.error_output, c.says) << c.arguments;
  }
  std::remove(script.c_str());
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
    const HeadlessRun run = RunKavra(c.arguments);
    const std::string says = std::string("kavra: ") + c.stream +
                             " not a terminal and there is no display; run it in a terminal, or"
                             " use --window or --script FILE";
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_THAT(run.error_output + joined(run.lines), HasSubstr(says)) << c.arguments;
  }
}

}  // namespace
}  // namespace kavra::testing
