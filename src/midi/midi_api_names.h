#pragma once

#include <array>
#include <string_view>

namespace kavra {

// The names --midi-api takes, in the order the MIDI APIs are chosen in when none is named
// (midi_apis.h has a row for each, in this order). A header alone, so the options table
// checks a name without linking the MIDI libraries.
inline constexpr std::array<std::string_view, 2> kMidiApiNames = {"alsa", "jack"};

}  // namespace kavra
