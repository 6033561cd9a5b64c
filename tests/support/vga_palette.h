#pragma once

// The colours of the 64 colour values of the VGA's text mode, typed out, for the tests of
// the front-ends that show them. A colour value is 6 bits rgbRGB: bits 0 to 2 give blue,
// green and red at 0xAA, bits 3 to 5 add 0x55 to the same. And for terminals with 256
// colours, the index each one is shown with: the nearest (by squared RGB distance) of the
// xterm colour cube (levels 0, 95, 135, 175, 215, 255) and grey ramp (8, 18, ... 238).

#include <array>
#include <cstdint>

namespace kavra::testing {

// 0xRRGGBB of colour values 0 to 63.
inline constexpr std::array<std::uint32_t, 64> kColourValueRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAAAA00, 0xAAAAAA,
    0x000055, 0x0000FF, 0x00AA55, 0x00AAFF, 0xAA0055, 0xAA00FF, 0xAAAA55, 0xAAAAFF,
    0x005500, 0x0055AA, 0x00FF00, 0x00FFAA, 0xAA5500, 0xAA55AA, 0xAAFF00, 0xAAFFAA,
    0x005555, 0x0055FF, 0x00FF55, 0x00FFFF, 0xAA5555, 0xAA55FF, 0xAAFF55, 0xAAFFFF,
    0x550000, 0x5500AA, 0x55AA00, 0x55AAAA, 0xFF0000, 0xFF00AA, 0xFFAA00, 0xFFAAAA,
    0x550055, 0x5500FF, 0x55AA55, 0x55AAFF, 0xFF0055, 0xFF00FF, 0xFFAA55, 0xFFAAFF,
    0x555500, 0x5555AA, 0x55FF00, 0x55FFAA, 0xFF5500, 0xFF55AA, 0xFFFF00, 0xFFFFAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The xterm 256-colour index of colour values 0 to 63.
inline constexpr std::array<int, 64> kColourValueXtermIndex = {
    16, 19, 34, 37, 124, 127, 142, 248, 17,  21, 35, 39, 125, 129, 143, 147,
    22, 25, 46, 49, 130, 133, 154, 157, 23,  27, 47, 51, 131, 135, 155, 159,
    52, 55, 70, 73, 196, 199, 214, 217, 53,  57, 71, 75, 197, 201, 215, 219,
    58, 61, 82, 85, 202, 205, 226, 229, 240, 63, 83, 87, 203, 207, 227, 231,
};

// The index among a terminal's 16 ANSI colours (0-7 black, red, green, yellow, blue,
// magenta, cyan, white; 8-15 their bright forms) of colour values 0 to 63: the nearest (by
// squared RGB distance) of the VGA's own 16 colours, ties to the lower VGA number.
// clang-format off
inline constexpr std::array<int, 64> kColourValueAnsiIndex = {
    0, 4,  2,  6, 1,  5,  3,  7,  0, 4,  2,  6,  1, 5,  7,  7,
    0, 4,  2,  6, 3,  5,  10, 7,  8, 12, 10, 14, 3, 12, 10, 14,
    0, 4,  2,  6, 1,  5,  3,  7,  8, 12, 8,  12, 9, 13, 9,  13,
    3, 8,  10, 10, 3, 9,  11, 11, 8, 12, 10, 14, 9, 13, 11, 15,
};
// clang-format on

}  // namespace kavra::testing
