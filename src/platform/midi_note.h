#pragma once

#include <cmath>
#include <cstdint>

#include "platform/hardware_rates.h"

namespace kavra {

// The MIDI note number of a speaker tone: the equal-tempered note nearest to its pitch,
// with the organ's o2a (440 Hz) as note 69. Every divisor the note player makes lies
// within a few cents of its note, so the organ's range o0c to o5c# comes out as 36 to 97.
inline int midi_note_for_divisor(std::uint16_t divisor) {
  const double freq_hz = static_cast<double>(kTimerHz) / divisor;
  return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(freq_hz / 440.0)));
}

}  // namespace kavra
