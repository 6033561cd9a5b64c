#pragma once

#include <string>

namespace kavra {

class Machine;

// Fills rows topRow..topRow+height (height + 1 lines) of `width` cells from leftCol with
// the first character of fillText, in fgColour on bgColour.
void BackDisp(Machine& pc, const float& topRow, const float& leftCol, const float& height,
              const float& width, const float& fgColour, const float& bgColour,
              const std::string& fillText);

}  // namespace kavra
