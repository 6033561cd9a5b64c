/*
 * One table of options drives everything here: parsing, the checks between options, and the usage
 * and help text. parse_command_line looks up each argument in the table, tests its value against
 * the row's choices or range, then calls the row's take function to store it in the CommandLine.
 * Once the arguments are all read, check_combination settles the run and tests each option against
 * it, so those checks do not depend on the order given. The usage and help functions walk the same
 * table, so a new row reaches the parser and the help together.
 */
#include "frontend/command_line.h"

#include <algorithm>
#include <vector>

#include "frontend/settings.h"
#include "midi/midi_api_names.h"

namespace kavra {
namespace {

constexpr std::size_t kHelpColumn = 18;        // where an option's help starts in --help
// usage_lines puts this byte in before wrapping and swaps it for a space afterwards, so no option
// name or argument text may contain it.
constexpr const char* kKeptTogether = "\x1f";  // a space the usage lines do not break at

// A file name for a take's file (--record, --wav, --midi-file).
bool file_name(std::string_view name, std::string_view value, std::string& path,
               std::string& error) {
  // An empty argument still counts as given, so it gets past the missing-argument test in
  // parse_command_line and has to be refused here.
  if (value.empty()) {
    error = std::string(name) + " needs a file name";
    return false;
  }
  path = value;
  return true;
}

// For options that store nothing themselves: --window and --sound-check take effect in
// check_combination, which sets the run from the row's applies_to.
bool no_value(std::string_view, CommandLine&, std::string&) {
  return true;
}

// Each range serves three times: to refuse a bad value in parse_command_line, to store the number
// in take, and to state the limits in the help.
constexpr WholeNumberRange kMidiChannels{"channel", 1, 16, MidiOptions::kDefaultChannel};
constexpr WholeNumberRange kMidiVelocities{"velocity", 1, 127, MidiOptions::kDefaultVelocity};

// Rows are compared by address and handed out as pointers and a span, so the table must stay in
// static storage. A name in needs_one_of must be a row here, because check_combination uses the
// row it finds without testing for null.
const std::array kOptions = {
    OptionRow{"--window", "", "play in a window of its own", kWindowRun, true, {}, "", &no_value},
    OptionRow{"--script",
              "FILE",
              "run headless on virtual time with scripted input and write a transcript to "
              "standard output (FILE may be -)",
              kScriptRun,
              true,
              {},
              "a file name (or - for standard input)",
              [](std::string_view value, CommandLine& line, std::string& error) {
                // Only an empty name is refused; "-" is stored like any other name.
                if (value.empty()) {
                  error = "--script needs a file name (or - for standard input)";
                  return false;
                }
                line.options.script_path = value;
                return true;
              }},
    OptionRow{"--sound-check",
              "",
              "play a short tone and tell what sound was got: driver, device, sample rate, "
              "buffer and the server's latency",
              kSoundCheckRun,
              true,
              {},
              "",
              &no_value},
    OptionRow{"--no-mouse",
              "",
              "play without a mouse",
              kPlayRuns,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.options.mouse = false;
                return true;
              }},
    OptionRow{"--layout",
              "NAME",
              "the keyboard layout the terminal's characters are typed on (us, de, fr, ..., "
              "de(nodeadkeys))",
              kTerminalRun,
              false,
              {},
              "a keyboard layout's name (us, de, fr, ...)",
              [](std::string_view value, CommandLine& line, std::string& error) {
                if (!names_one_layout(value)) {
                  error = "--layout takes one layout's name, as us, de or de(nodeadkeys), not '" +
                          std::string(value) + "'";
                  return false;
                }
                line.options.layout = std::string(value);
                return true;
              }},
    OptionRow{"--record",
              "FILE",
              "write what you play (keys, mouse, times) to FILE as a script; kavra --script "
              "FILE plays the take again",
              kLiveRuns,
              false,
              {},
              "a file name",
              [](std::string_view value, CommandLine& line, std::string& error) {
                return file_name("--record", value, line.options.record_path, error);
              }},
    OptionRow{"--wav",
              "FILE",
              "write the sound to FILE (WAV, 48000 Hz, mono, 16-bit)",
              kPlayRuns,
              false,
              {},
              "a file name",
              [](std::string_view value, CommandLine& line, std::string& error) {
                return file_name("--wav", value, line.options.wav_path, error);
              }},
    OptionRow{"--midi-file",
              "FILE",
              "write the notes to FILE (standard MIDI file)",
              kPlayRuns,
              false,
              {},
              "a file name",
              [](std::string_view value, CommandLine& line, std::string& error) {
                return file_name("--midi-file", value, line.options.midi_path, error);
              }},
    OptionRow{"--force",
              "",
              "let --record, --wav and --midi-file overwrite existing files",
              kPlayRuns,
              false,
              {"--record", "--wav", "--midi-file"},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.options.force = true;
                return true;
              }},
    OptionRow{"--no-sound",
              "",
              "open no sound card (MIDI alone sounds)",
              kLiveRuns,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.options.sound = false;
                return true;
              }},
    OptionRow{"--midi",
              "",
              "send every note to MIDI port KAVRA:out and play the organ from KAVRA:in (ALSA "
              "sequencer, else JACK); with --script, as --midi-log",
              kPlayRuns,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.options.midi.enabled = true;
                return true;
              }},
    OptionRow{"--midi-api",
              "API",
              "",
              kLiveRuns,
              false,
              {"--midi"},
              "a value",
              [](std::string_view value, CommandLine& line, std::string&) {
                // The value is already known to be one of kMidiApiNames, since parse_command_line
                // tests the row's choices before calling this.
                line.options.midi.api = value;
                return true;
              },
              false,
              kMidiApiNames},
    OptionRow{"--midi-connect",
              "PORT",
              "connect KAVRA:out to PORT, or PORT to KAVRA:in, at start (repeatable)",
              kLiveRuns,
              false,
              {"--midi"},
              "a value",
              [](std::string_view value, CommandLine& line, std::string& error) {
                if (value.empty()) {
                  error = "--midi-connect needs a port name, such as FLUID:midi_00";
                  return false;
                }
                // The row is repeatable, so each use adds a port and the ports keep the order they
                // were given in.
                line.options.midi.connect.emplace_back(value);
                return true;
              },
              true},
    OptionRow{"--midi-channel",
              "N",
              "the MIDI channel of the notes out and in",
              kPlayRuns,
              false,
              {"--midi", "--midi-log"},
              "a value",
              [](std::string_view value, CommandLine& line, std::string&) {
                // This is the second read of the value: parse_command_line has tried it against
                // the same range and written any error, so this one only has to store it.
                return kMidiChannels.read(value, line.options.midi.channel);
              },
              false,
              {},
              &kMidiChannels},
    OptionRow{"--midi-velocity",
              "N",
              "the velocity of the notes sent",
              kPlayRuns,
              false,
              {"--midi", "--midi-log"},
              "a value",
              [](std::string_view value, CommandLine& line, std::string&) {
                return kMidiVelocities.read(value, line.options.midi.velocity);
              },
              false,
              {},
              &kMidiVelocities},
    OptionRow{"--midi-log",
              "",
              "with --script: write each MIDI message as \"T midi 90 24 60\"",
              kScriptRun,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.options.midi.log = true;
                return true;
              }},
    OptionRow{"--help",
              "",
              "show this help",
              kEveryRun,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.help = true;
                return true;
              }},
    OptionRow{"--version",
              "",
              "show the version",
              kEveryRun,
              false,
              {},
              "",
              [](std::string_view, CommandLine& line, std::string&) {
                line.version = true;
                return true;
              }},
};

// Names must match in full, so "--wav=x" is unknown. "-h" has no row of its own and becomes
// "--help" before the search.
const OptionRow* option_named(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// An option as it was given, for the errors.
struct Given {
  const OptionRow* row;
  // Views the caller's argument text, so it lives only as long as that does; empty for an option
  // without an argument.
  std::string_view value;
  std::string text() const {
    return row->argument.empty() ? std::string(row->name)
                                 : std::string(row->name) + " " + std::string(value);
  }
};

// "a, b or c".
template <typename Items>
std::string listed(const Items& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last item gets " or " and the ones between get a comma: three items give "a, b or c",
    // two give "a or b", and one stands alone.
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// The runs in `runs`, as a user asks for them.
std::string runs_named(unsigned runs) {
  // One name for each bit set, so kLiveRuns reads "play in a terminal or --window".
  std::vector<std::string> names;
  if ((runs & kTerminalRun) != 0) names.emplace_back("play in a terminal");
  if ((runs & kWindowRun) != 0) names.emplace_back("--window");
  if ((runs & kScriptRun) != 0) names.emplace_back("--script FILE");
  if ((runs & kSoundCheckRun) != 0) names.emplace_back("--sound-check");
  return listed(names);
}

// That each option goes with the run asked for and has the options it needs beside it.
bool check_combination(const std::vector<Given>& given, CommandLine& line, std::string& error) {
  const Given* chooser = nullptr;
  for (const Given& option : given) {
    if (!option.row->chooses_run) continue;
    // Repeating --window is harmless because both point to the same row. "--window --script a" is
    // refused with "--script a does not go with --window: give one of --window, --script FILE or
    // --sound-check".
    if (chooser != nullptr && chooser->row != option.row) {
      std::vector<std::string> choosers;
      for (const OptionRow& row : kOptions) {
        if (row.chooses_run) {
          choosers.push_back(std::string(row.name) +
                             (row.argument.empty() ? "" : " " + std::string(row.argument)));
        }
      }
      error = option.text() + " does not go with " + chooser->text() + ": give one of " +
              listed(choosers);
      return false;
    }
    chooser = &option;
  }
  // With no chooser both live bits stay set, so an option for either one passes: --layout is
  // accepted alone but refused beside --window.
  line.run = chooser != nullptr ? chooser->row->applies_to : kLiveRuns;
  for (const Given& option : given) {
    const OptionRow& row = *option.row;
    if ((row.applies_to & line.run) == 0) {
      error = option.text() + " goes with " + runs_named(row.applies_to);
      if (chooser != nullptr) error += ", not " + std::string(chooser->row->name);
      return false;
    }
    // The names fill the array from the front, so an empty first slot means the option needs
    // nothing beside it.
    if (row.needs_one_of[0].empty()) continue;
    std::vector<std::string> needed;
    bool found = false;
    for (const std::string_view name : row.needs_one_of) {
      if (name.empty()) continue;
      const OptionRow* needed_row = option_named(name);
      // A needed option that does not fit this run is not offered. With --script, a lone --force
      // asks for "--wav or --midi-file", leaving out --record, which is for live runs.
      if ((needed_row->applies_to & line.run) == 0) continue;
      needed.emplace_back(name);
      for (const Given& other : given) found = found || other.row == needed_row;
    }
    if (!found) {
      error = option.text() + " needs " + listed(needed);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string OptionRow::help_text() const {
  // A range wins over choices. The channel's help, for example, ends in ": 1 to 16, by default "
  // and the default.
  if (whole_number != nullptr) {
    return std::string(help) + ": " + std::to_string(whole_number->lowest) + " to " +
           std::to_string(whole_number->highest) + ", by default " +
           std::to_string(whole_number->default_value);
  }
  if (choices.empty()) return std::string(help);
  // --midi-api has no help text of its own, so the list of choices stands alone without a leading
  // colon.
  return (help.empty() ? "" : std::string(help) + ": ") + listed(choices);
}

std::span<const OptionRow> option_table() {
  return kOptions;
}

// Stops at the first mistake, by which time the options before it have already been stored in
// `line`.
bool parse_command_line(std::span<const char* const> arguments, CommandLine& line,
                        std::string& error) {
  std::vector<Given> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const OptionRow* row = option_named(argument);
    if (row == nullptr) {
      error = "unknown option '" + std::string(argument) + "' (try --help)";
      return false;
    }
    std::string_view value;
    if (!row->argument.empty()) {
      if (i + 1 >= arguments.size()) {
        error = std::string(row->name) + " needs " + std::string(row->missing);
        return false;
      }
      // The next argument is the value whatever it looks like, which is how "--script -" works.
      // Stepping `i` here keeps it from being looked up as an option.
      value = arguments[++i];
      // Only options with an argument reach this test, so a plain switch such as --force may be
      // repeated. "--wav a --wav b" fails and the error shows both values.
      for (const Given& earlier : given) {
        if (earlier.row != row || row->repeatable) continue;
        error = std::string(row->name) + " is given twice, as " + std::string(earlier.value) +
                " and " + std::string(value) + ": give it once";
        return false;
      }
    }
    if (!row->choices.empty() &&
        std::find(row->choices.begin(), row->choices.end(), value) == row->choices.end()) {
      error = std::string(row->name) + " takes " + listed(row->choices) + ", not '" +
              std::string(value) + "'";
      return false;
    }
    // The number read here is dropped; the read only decides whether to refuse the value, with an
    // error that names the unit and the bounds.
    int number = 0;
    if (row->whole_number != nullptr && !row->whole_number->read(value, number)) {
      error = std::string(row->name) + " takes a " + std::string(row->whole_number->unit) + " " +
              row->whole_number->bounds() + ", not '" + std::string(value) + "'";
      return false;
    }
    // Called after the tests on choices and range, so a row's take function can rely on them. The
    // option joins `given` only once it has been accepted.
    if (!row->take(value, line, error)) return false;
    given.push_back({row, value});
  }
  // "--help --force" passes although --force lacks its partner, and line.run keeps its default. An
  // unknown option or a bad value has already failed above, even beside --help.
  if (line.help || line.version) return true;
  return check_combination(given, line, error);
}

std::vector<UsageForm> usage_forms() {
  // The options of one run: --help and --version go with anything and are left out, and
  // of the options that choose a run only --window is one that a play run may take.
  const auto options_of = [](const OptionRow* chooser, unsigned run) {
    std::vector<const OptionRow*> options;
    for (const OptionRow& row : kOptions) {
      if (&row == chooser || row.applies_to == kEveryRun) continue;
      // A chooser is left out of the other forms. --window is the exception, and its run bit lets
      // it into the live form alone.
      if ((row.applies_to & run) == 0 || (row.chooses_run && row.applies_to != kWindowRun)) {
        continue;
      }
      options.push_back(&row);
    }
    return options;
  };
  std::vector<UsageForm> forms = {{nullptr, options_of(nullptr, kLiveRuns)}};
  for (const OptionRow& row : kOptions) {
    // --window gets no form of its own because the first form already lists it. The table as it
    // stands gives three forms: live play, --script and --sound-check.
    if (!row.chooses_run || row.applies_to == kWindowRun) continue;
    forms.push_back({&row, options_of(&row, row.applies_to)});
  }
  return forms;
}

std::string usage_lines() {
  std::string text;
  const char* prefix = "Usage: kavra";
  for (const UsageForm& form : usage_forms()) {
    std::string head = prefix;
    if (form.chooser != nullptr) {
      head += " " + std::string(form.chooser->name);
      if (!form.chooser->argument.empty()) head += " " + std::string(form.chooser->argument);
    }
    std::string rest;
    for (const OptionRow* row : form.options) {
      // The option and its argument are kept on one line.
      rest += " [" + std::string(row->name) +
              (row->argument.empty() ? "" : kKeptTogether + std::string(row->argument)) + "]";
    }
    // `rest` starts with a space, which substr drops. The 13 is the width of "Usage: kavra " and
    // equally of the padded prefix on later forms, so the columns agree. --sound-check has no
    // options to list and prints its head alone.
    text += rest.empty() ? head + "\n" : wrapped(head + " ", rest.substr(1), 13);
    prefix = "       kavra";
  }
  // Done after all wrapping, since a real space any earlier could be taken as a place to break.
  for (char& c : text) {
    if (c == kKeptTogether[0]) c = ' ';
  }
  return text;
}

std::string option_lines() {
  std::string text;
  for (const OptionRow& row : kOptions) {
    std::string term = "  " + std::string(row.name);
    if (!row.argument.empty()) term += " " + std::string(row.argument);
    // At least two spaces must separate the term from its help. "  --sound-check" is 15 wide, and
    // 17 fits in 18; "  --midi-channel N" is 18, so its help starts on the next line at the same
    // column.
    if (term.size() + 2 <= kHelpColumn) {
      term.resize(kHelpColumn, ' ');
    } else {
      term += "\n" + std::string(kHelpColumn, ' ');
    }
    text += wrapped(term, row.help_text(), kHelpColumn);
  }
  return text;
}

}  // namespace kavra
