#pragma once

#include <string>
#include <vector>

namespace kavra {

// What the command line asked of MIDI.
struct MidiOptions {
  bool enabled = false;              // --midi (with --script: the same as --midi-log)
  std::string api;                   // --midi-api alsa|jack; empty: chosen at start
  std::vector<std::string> connect;  // --midi-connect PORT, in the order given
  int channel = 1;                   // --midi-channel 1-16
  int velocity = 96;                 // --midi-velocity 1-127
  bool log = false;                  // --midi-log: the messages in the headless transcript
  bool sound = true;                 // --no-sound: no audio device, MIDI alone sounds
};

// What parse_midi_option made of the argument at argv[index].
enum class MidiOptionParse { kNotMidi, kTaken, kError };

// Takes a MIDI option (and its value, advancing `index` past it) into `options`. kError
// comes with `error` set to one line for standard error.
MidiOptionParse parse_midi_option(int argc, char** argv, int& index, MidiOptions& options,
                                  std::string& error);

// The options' lines for --help.
const char* midi_options_help();

}  // namespace kavra
