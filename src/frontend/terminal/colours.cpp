/*
 * Converts palette values and 256-colour entries to RGB, and finds the terminal colour closest to
 * a given RGB. Both searches turn one candidate after another into RGB and keep the one at the
 * least squared distance. No state is shared between calls.
 */
#include "frontend/terminal/colours.h"

#include <array>
#include <limits>

#include "frontend/vga_look.h"
#include "platform/text_screen.h"

namespace kavra::terminal {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int square(int x) {
  return x * x;
}

// The differences are signed ints, and the sum is at most 3 * 255 * 255 = 195075.
int distance(Rgb a, Rgb b) {
  return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue);
}

}  // namespace

Rgb rgb_of_colour_value(std::uint8_t value) {
  const std::uint32_t rgb = colour_value_rgb(value);
  return Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
             static_cast<std::uint8_t>(rgb)};
}

Rgb rgb_of_256_colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return Rgb{grey, grey, grey};
  }
  // Entry 208 gives 192: red level 192 / 36 = 5 (255), green 32 % 6 = 2 (135), blue 192 % 6 = 0
  // (0). An index below 16 would wrap around here.
  const auto cube = static_cast<std::size_t>(index - 16);
  return Rgb{static_cast<std::uint8_t>(kCubeLevels[cube / 36]),
             static_cast<std::uint8_t>(kCubeLevels[cube / 6 % 6]),
             static_cast<std::uint8_t>(kCubeLevels[cube % 6])};
}

int nearest_256_colour(Rgb colour) {
  int best = 16;
  int best_distance = std::numeric_limits<int>::max();
  for (int index = 16; index < 256; ++index) {
    const int d = distance(colour, rgb_of_256_colour(index));
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

int nearest_16_colour(Rgb colour) {
  int best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t vga = 0; vga < 16; ++vga) {
    const int d = distance(colour, rgb_of_colour_value(TextScreen::kDefaultPalette[vga]));
    if (d < best_distance) {
      // Stays a VGA number until the return, where 1 becomes 4 and 6 becomes 3.
      best = static_cast<int>(vga);
      best_distance = d;
    }
  }
  // The VGA numbers blue as bit 0 and red as bit 2, ANSI the other way round.
  return (best & 0b1010) | ((best & 1) << 2) | ((best & 4) >> 2);
}

}  // namespace kavra::terminal
