#pragma once

// How the VGA's colour text mode looks, for the front-ends that show it: the colours of
// its palette values and the blink phase.

#include <cmath>
#include <cstdint>

namespace kavra {

// The RGB colour (0x00RRGGBB) of a 6-bit rgbRGB colour value: bits 0-2 blue, green and
// red at two thirds (0xAA), bits 3-5 the same at one third (0x55).
constexpr std::uint32_t colour_value_rgb(std::uint8_t colour_value) {
  // Channel c: two-thirds bit at bit (2 - c), one-third bit at bit (5 - c), c = 0 for red.
  const std::uint32_t value = colour_value;
  std::uint32_t rgb = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const int two_thirds_bit = 2 - channel;
    const int one_third_bit = 5 - channel;
    const std::uint32_t level =
        ((value >> two_thirds_bit) & 1u) * 0xAAu + ((value >> one_third_bit) & 1u) * 0x55u;
    rgb = (rgb << 8) | level;
  }
  return rgb;
}

// The blink phase of the colour text mode: blinking characters show for the first half of
// every period and are hidden for the second, about 1.9 times a second as on a VGA.
inline constexpr double kBlinkPeriod_s = 0.5333;

inline bool blinking_characters_shown(double now_s) {
  return std::fmod(now_s, kBlinkPeriod_s) < kBlinkPeriod_s / 2;
}

// When the blink phase next turns after `now_s`.
inline double next_blink_turn_s(double now_s) {
  const double half_period = kBlinkPeriod_s / 2;
  return (std::floor(now_s / half_period) + 1) * half_period;
}

}  // namespace kavra
