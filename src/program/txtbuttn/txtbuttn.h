#pragma once

#include <string>

namespace kavra {

class Machine;

// Draws a framed, bevelled panel in one of six styles. frameText is a one-character CP437
// text selecting the frame set.
void TxtButtn(Machine& pc, const float& topRow, const float& leftCol, const float& height,
              const float& width, const float& faceColour, const float& topLeftColour,
              const float& bottomRightColour, const std::string& frameText, const float& style);

}  // namespace kavra
