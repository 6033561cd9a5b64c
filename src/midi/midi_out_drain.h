#pragma once

#include <cstddef>

#include "midi/midi_message.h"
#include "midi/midi_ring.h"

namespace kavra {

// Moves the queued messages into one cycle's output, oldest first, through `write`
// (bool(const MidiMessage&), false when the output has no room). The first message the
// output refuses and all after it stay queued, in order, for the next cycle: a full
// buffer delays a message, never loses it. Returns how many went out.
template <class Write>
std::size_t drain_into(MidiRing& ring, Write&& write) {
  std::size_t written = 0;
  MidiMessage message;
  while (ring.front(message)) {
    if (!write(message)) break;
    ring.drop_front();
    ++written;
  }
  return written;
}

}  // namespace kavra
