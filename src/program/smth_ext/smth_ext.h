#pragma once

namespace kavra {

class Machine;

// Clears the screen with one of three wipes chosen at random (colour text mode), or
// shrinking rectangles in `colour` (graphics modes 16, 18, 19); any other mode: nothing.
void SmthExt(Machine& pc, const float& colour);

}  // namespace kavra
