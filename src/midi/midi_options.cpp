/*
 * Reads the MIDI options of the command line into MidiOptions and supplies their help text. The
 * caller offers one argument at a time: plain flags are answered first, and an argument that is no
 * MIDI option goes back as kNotMidi with nothing changed. For the others the next argument is
 * consumed and checked before it is stored, so a rejected value leaves its option as it was.
 */
#include "midi/midi_options.h"

#include <charconv>
#include <string_view>

namespace kavra {
namespace {

// Accepts nothing but a whole decimal number: from_chars fails on empty text and on overflow, and
// the check of `end` turns away a tail, so "5x" parses as 5 and is still refused. `value` is
// written only on success.
bool parse_in_range(std::string_view text, int lowest, int highest, int& value) {
  int parsed = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (problem != std::errc{} || end != text.data() + text.size()) return false;
  if (parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

}  // namespace

MidiOptionParse parse_midi_option(int argc, char** argv, int& index, MidiOptions& options,
                                  std::string& error) {
  const std::string_view arg = argv[index];
  const bool takes_value = arg == "--midi-api" || arg == "--midi-connect" ||
                           arg == "--midi-channel" || arg == "--midi-velocity";
  if (arg == "--midi") {
    options.enabled = true;
    return MidiOptionParse::kTaken;
  }
  if (arg == "--midi-log") {
    options.log = true;
    return MidiOptionParse::kTaken;
  }
  if (arg == "--no-sound") {
    options.sound = false;
    return MidiOptionParse::kTaken;
  }
  if (!takes_value) return MidiOptionParse::kNotMidi;
  // Tested before `index` moves, so an option that ends the command line never reads past the
  // arguments.
  if (index + 1 >= argc) {
    error = "kavra: " + std::string(arg) + " needs a value";
    return MidiOptionParse::kError;
  }
  const std::string_view value = argv[++index];
  if (arg == "--midi-api") {
    if (value != "alsa" && value != "jack") {
      error = "kavra: --midi-api takes alsa or jack, not '" + std::string(value) + "'";
      return MidiOptionParse::kError;
    }
    options.api = value;
  } else if (arg == "--midi-connect") {
    if (value.empty()) {
      error = "kavra: --midi-connect needs a port name, such as FLUID:midi_00";
      return MidiOptionParse::kError;
    }
    options.connect.emplace_back(value);
  } else if (arg == "--midi-channel") {
    // Stored as typed, from 1; MidiSession takes 1 off, so 16 goes out as channel 15.
    if (!parse_in_range(value, 1, 16, options.channel)) {
      error =
          "kavra: --midi-channel takes a channel from 1 to 16, not '" + std::string(value) + "'";
      return MidiOptionParse::kError;
    }
  } else if (!parse_in_range(value, 1, 127, options.velocity)) {
    // Velocity 0 is refused too, since a note-on that carries it counts as a note-off.
    error =
        "kavra: --midi-velocity takes a velocity from 1 to 127, not '" + std::string(value) + "'";
    return MidiOptionParse::kError;
  }
  return MidiOptionParse::kTaken;
}

// The defaults named here, 1 and 96, repeat the initializers in MidiOptions and must change with
// them.
const char* midi_options_help() {
  return "  --midi          send every note to MIDI port KAVRA:out and play the organ from\n"
         "                  KAVRA:in (ALSA sequencer, else JACK)\n"
         "  --midi-api API  alsa or jack\n"
         "  --midi-connect PORT\n"
         "                  connect KAVRA:out to PORT, or PORT to KAVRA:in, at start\n"
         "                  (repeatable)\n"
         "  --midi-channel N\n"
         "                  MIDI channel 1-16 for notes out and in (default 1)\n"
         "  --midi-velocity N\n"
         "                  velocity 1-127 of the notes sent (default 96)\n"
         "  --midi-log      with --script: write each MIDI message as \"T midi 90 24 60\"\n"
         "  --no-sound      open no audio device (MIDI alone sounds)\n";
}

}  // namespace kavra
