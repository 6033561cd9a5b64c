#pragma once

#include <cstdint>

namespace kavra::terminal {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The display colour of a 6-bit palette colour value (rgbRGB: blue, green, red at two
// thirds in bits 0-2, at one third in bits 3-5), as the VGA shows it.
Rgb rgb_of_colour_value(std::uint8_t colour_value);

// The entry of xterm's 256-colour palette nearest to `colour` among the colour cube and the
// grey ramp (16-255; entries 0-15 are left out, since every terminal theme shows them
// differently).
int nearest_256_colour(Rgb colour);

// The entry of the terminal's first 16 colours (the ANSI colours: 0-7 and their bright forms
// 8-15, in ANSI's order) nearest to `colour`, each taken as the VGA's own colour of that
// name; ties go to the colour of the lower VGA number.
int nearest_16_colour(Rgb colour);

// The colour of entry 16-255 of xterm's 256-colour palette.
Rgb rgb_of_256_colour(int index);

}  // namespace kavra::terminal
