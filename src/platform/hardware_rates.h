#pragma once

#include <cstdint>

namespace kavra {

// The rates the emulated PC runs at, each defined here and nowhere else.

// The programmable interval timer's input clock. The speaker sounds at kTimerHz / divisor,
// and the time of day ticks every kTimerCountsPerTick counts (about 18.2 times a second).
inline constexpr std::int64_t kTimerHz = 1193180;
inline constexpr std::int64_t kTimerCountsPerTick = 65536;

// The sample clock of the speaker and of the sound card it feeds.
inline constexpr int kSampleRate_hz = 48000;

}  // namespace kavra
