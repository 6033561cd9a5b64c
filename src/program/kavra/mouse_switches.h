#pragma once

#include <cstdint>
#include <string>

#include "program/mouse/mouse.h"

namespace kavra {

class Machine;

// The play loop's mouse block: while the left button is held, follows the mouse; a
// release over the red light switches the sound (and sustain with it), a release over the
// green light switches sustain while the sound is on, and the exit panel sets `keyText`
// to the F3 key text. The mouse state is the loop's own, updated here; the flags hold -1
// for on and 0 for off.
void MouseSwitches(Machine& pc, MouseModule& mouse, std::int16_t& row, std::int16_t& column,
                   std::int16_t& left, std::int16_t& right, int& soundOn, int& sustainOn,
                   std::string& keyText);

}  // namespace kavra
