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
};

}  // namespace kavra
