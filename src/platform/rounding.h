#pragma once

#include <cmath>

namespace kavra {

// A real used as a row, a column, a count or a colour: the nearest integer, a half going
// to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
inline int round_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace kavra
