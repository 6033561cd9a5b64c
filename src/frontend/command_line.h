#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/run.h"
#include "frontend/whole_number.h"
#include "frontend/wrapped_text.h"

namespace kavra {

// The ways kavra runs, as a set of bits: what an option applies to.
inline constexpr unsigned kTerminalRun = 1U << 0;    // play in the terminal
inline constexpr unsigned kWindowRun = 1U << 1;      // play in a window (--window)
inline constexpr unsigned kScriptRun = 1U << 2;      // headless (--script FILE)
inline constexpr unsigned kSoundCheckRun = 1U << 3;  // --sound-check
inline constexpr unsigned kLiveRuns = kTerminalRun | kWindowRun;
inline constexpr unsigned kPlayRuns = kLiveRuns | kScriptRun;
// --help and --version go with anything, and are left out of the usage lines.
inline constexpr unsigned kEveryRun = kPlayRuns | kSoundCheckRun;

struct CommandLine;

// One command-line option. The table of them is the parser, the usage lines, --help and
// the man page's OPTIONS.
struct OptionRow {
  std::string_view name;      // "--wav"
  std::string_view argument;  // "FILE", or "" for an option without one
  std::string_view help;      // one paragraph (see help_text())
  unsigned applies_to;        // the runs it goes with
  bool chooses_run;           // it asks for the run it applies to (--window, --script, ...)
  // When not empty, it goes only with one of these options given beside it.
  std::array<std::string_view, 3> needs_one_of;
  // What a missing argument should have been, for the error: "a file name".
  std::string_view missing;
  // Takes the option (and `value`, its argument) into `line`; false with `error` set when
  // the value is not one it takes.
  bool (*take)(std::string_view value, CommandLine& line, std::string& error);
  // An option with an argument is given once, unless it gathers every value given.
  bool repeatable = false;
  // When not empty, the values its argument takes; its help ends by listing them and a
  // value not among them is refused before `take`.
  std::span<const std::string_view> choices = {};
  // When not null, its argument is a whole number in this range: its help ends by stating
  // the range and the default, and a value out of it is refused before `take`.
  const WholeNumberRange* whole_number = nullptr;

  // Its help, with its choices or its range: what --help and the man page say of it.
  std::string help_text() const;
};

// Every option, in the order of --help and the man page.
std::span<const OptionRow> option_table();

// What the command line asks for.
struct CommandLine {
  RunOptions options;
  // The run it chose: kLiveRuns when the terminal or the window is chosen at start by
  // where kavra runs, else one of the kinds.
  unsigned run = kLiveRuns;
  bool help = false;
  bool version = false;
};

// Reads `arguments` (argv without the program's name) into `line`, checking each value
// and that each option goes with the run asked for and with the options beside it (those
// checks are left out for --help and --version); an option with an argument is refused when
// given again, unless it is repeatable. False, with `error` one line naming the
// option, its value and what is allowed (without the program's name), for the first
// mistake.
bool parse_command_line(std::span<const char* const> arguments, CommandLine& line,
                        std::string& error);

// One way to run kavra, as the usage lines and the man page's SYNOPSIS give it: the option
// that chooses it (null for playing in the terminal or the window, chosen by where kavra
// runs) and the options that go with it.
struct UsageForm {
  const OptionRow* chooser;
  std::vector<const OptionRow*> options;
};

// Every way to run kavra, playing in the terminal or the window first.
std::vector<UsageForm> usage_forms();

// The usage lines for --help, each at most 80 columns.
std::string usage_lines();

// Each option with its help, for --help, each line at most 80 columns.
std::string option_lines();

}  // namespace kavra
