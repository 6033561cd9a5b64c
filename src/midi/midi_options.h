#pragma once

#include <string>
#include <vector>

namespace kavra {

// What the command line asked of MIDI.
struct MidiOptions {
  static constexpr int kDefaultChannel = 1;
  static constexpr int kDefaultVelocity = 96;

  bool enabled = false;              // --midi (with --script: the same as --midi-log)
  std::string api;                   // --midi-api alsa|jack; empty: chosen at start
  std::vector<std::string> connect;  // --midi-connect PORT, in the order given
  int channel = kDefaultChannel;     // --midi-channel, 1 to 16
  int velocity = kDefaultVelocity;   // --midi-velocity, 1 to 127
  bool log = false;                  // --midi-log: the messages in the headless transcript
};

}  // namespace kavra
