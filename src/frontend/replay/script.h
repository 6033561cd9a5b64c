#pragma once

// The headless front-end's script: a timeline of input and screen dumps, parsed from text.
//
//   clock HH:MM:SS.hh   time of day at the start (only before the first wait); the
//                       hundredths may be left out, or be microseconds (six digits)
//   autorepeat off      held keys do not repeat by themselves (only before the first wait)
//   wait S              let S seconds pass (a non-negative decimal, kept to the microsecond)
//   press KEY           a physical key goes down; release KEY: it goes up
//   repeat KEY          the keyboard repeats a held key (a recorded take's real repeats)
//   mouse ROW COL       move the pointer to a text cell (row 1-25, column 1-80)
//   down, up            left button; rdown, rup: right button
//   screen              write a screen dump
//   midi on NOTE [VEL]  a MIDI note-on arrives (note and velocity 0-127, velocity 96 unless
//                       given); midi off NOTE: its note-off
//
// Blank lines and lines whose first non-blank character is '#' are ignored. A line may hold
// up to 4096 bytes, a script up to 64 MiB, and its waits add up to at most a day. The parser
// is pure: text in, actions or the first error out; it never reads, writes or throws.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavra {

struct ScriptAction {
  enum class Kind : std::uint8_t {
    kPress,
    kRelease,
    kRepeat,
    kMoveMouse,
    kLeftDown,
    kLeftUp,
    kRightDown,
    kRightUp,
    kScreen,
    kMidiOn,
    kMidiOff,
  };

  Kind kind = Kind::kScreen;
  std::int64_t at_us = 0;      // script time at which the action takes effect
  std::uint8_t make_code = 0;  // press, release, repeat
  int row = 0;                 // mouse: 1-25
  int column = 0;              // mouse: 1-80
  int note = 0;                // midi: 0-127
  int velocity = 0;            // midi on: 0-127
  int line = 0;                // line number in the script, from 1

  double at_s() const { return static_cast<double>(at_us) / 1e6; }
  bool operator==(const ScriptAction&) const = default;
};

struct Script {
  static constexpr double kDefaultStartSecondsSinceMidnight = 12 * 3600.0;

  double start_seconds_since_midnight = kDefaultStartSecondsSinceMidnight;
  bool auto_repeat = true;            // "autorepeat off" turns the keyboard's own repeat off
  std::vector<ScriptAction> actions;  // in script order, so in time order
  std::int64_t end_us = 0;            // script time once every wait has passed

  double end_s() const { return static_cast<double>(end_us) / 1e6; }
};

struct ScriptError {
  int line = 0;  // from 1
  std::string message;
};

struct ScriptParse {
  Script script;
  std::optional<ScriptError> error;  // set when the text is not a valid script

  bool ok() const { return !error.has_value(); }
};

inline constexpr std::size_t kLongestScriptLine_bytes = 4096;
inline constexpr std::size_t kLargestScript_bytes = std::size_t{64} << 20;

// Parses a whole script. On the first invalid line, returns its number and what is wrong.
ScriptParse parse_script(std::string_view text);

// Reads a script from `file` to its end and parses it. Reading stops at the first line
// longer than kLongestScriptLine_bytes or at the byte past kLargestScript_bytes, which is
// then the error at its line (unless an earlier line is wrong), so an endless stream such as
// /dev/zero is refused at once instead of filling memory. Nothing when the file cannot be
// read; errno says why.
std::optional<ScriptParse> read_script(std::FILE* file);

}  // namespace kavra
