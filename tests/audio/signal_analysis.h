#pragma once

// Measurements on captured 48 kHz mono 16-bit sound.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hardware_rates.h"

namespace kavra::testing {

// Frequency from the rising zero crossings in `samples`, interpolated between samples.
// 0 when fewer than two crossings are found.
double zero_crossing_frequency_hz(std::span<const std::int16_t> samples);

// The strongest spectral component below `limit_hz` that is not the fundamental `f0_hz`
// or one of its harmonics (nor DC), in dB relative to the fundamental. Uses the first
// `size` samples (a power of two) under a 4-term Blackman-Harris window.
double strongest_non_harmonic_db(std::span<const std::int16_t> samples, std::size_t size,
                                 double f0_hz, double limit_hz);

}  // namespace kavra::testing
