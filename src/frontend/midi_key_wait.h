#pragma once

#include "platform/machine_input.h"

namespace kavra {

// Whether a key change played by MIDI waits at this poll point: while the program has key
// text to read. A held key's repeat puts its make code in port 60h and its text in the
// buffer at one poll point; were its release applied at the next, before the program's
// pass reads them, the program would find the break code beside the repeat's text and
// strike the note anew. Every front-end that takes MIDI input asks this.
inline bool midi_key_change_waits(const MachineInput& machine) {
  return machine.key_waiting();
}

}  // namespace kavra
