#pragma once

#include <cstdint>

#include "midi/midi_message.h"

namespace kavra {

// Where the MIDI messages that follow the speaker go: a port, or the headless log.
class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // Takes one message heard at `frame` on the speaker's 48 kHz sample clock. Called
  // from the thread that renders the speaker (the sound card's callback): never blocks.
  virtual void send(const MidiMessage& message, std::uint64_t frame) = 0;
};

}  // namespace kavra
