#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/band_limited_step.h"

namespace kavra {

// One band-limited square-wave voice on the 48 kHz sample clock, with a raised-cosine
// ramp where it starts and stops. The pitch is exact: the phase counts in units of
// 1 / (48000 * divisor) of a timer period, so a tone of divisor d repeats every
// d * 48000 / 1193180 samples without drift. A pitch change keeps the phase, so the wave
// goes on without a jump.
class SquareVoice {
 public:
  // Samples of the start and stop ramps (1.5 ms at 48 kHz).
  static constexpr std::size_t kRampFrames = 72;
  // Peak level of the steady wave as a fraction of full scale (about -12 dBFS).
  static constexpr float kLevel = 0.22f;
  // The smallest timer divisor that sounds; higher pitches (above about 20 kHz) are
  // inaudible and would not fit under the Nyquist frequency, so they render as silence.
  static constexpr std::uint32_t kSmallestAudibleDivisor = 60;

  explicit SquareVoice(const BandLimitedStep& steps);

  // From the next sample on, sounds the tone of timer divisor `divisor` (1 to 65536),
  // ramping up from the present level.
  void sound(std::uint32_t divisor);
  // From the next sample on, ramps down to silence.
  void release();
  // Writes the next `frames` samples.
  void render(std::int16_t* out, std::size_t frames);
  // Moves on by `frames` samples without computing them. The pitch keeps its phase and
  // the ramps are taken as done; only the fine detail of the edges is dropped.
  void skip(std::size_t frames);
  // True once the voice is silent and its stop ramp is over.
  bool silent() const { return !on_ && ramp_ == 0; }

 private:
  void restart();
  // The wave's next sample before the ramp, in units of its own peak level.
  float next_wave_sample();

  const BandLimitedStep& steps_;
  // Gain of each ramp position, in sample units: 0 at position 0, kLevel full scale at
  // kRampFrames.
  std::array<float, kRampFrames + 1> gain_{};

  bool on_ = false;
  std::size_t ramp_ = 0;  // 0 = silent .. kRampFrames = full level

  std::uint64_t period_ = 1;  // one period of the wave in phase units
  std::uint64_t half_ = 1;    // where the wave falls from +1 to -1
  std::uint64_t phase_ = 0;   // position in the period, advanced each sample
  std::uint32_t divisor_ = 0;
  float level_ = 1.0f;  // the naive wave: +1 in the first half period, -1 after

  // Corrections of recent edges still to be added, for the present sample onwards.
  std::array<float, 2 * BandLimitedStep::kTaps> pending_{};
  std::size_t pending_at_ = 0;  // index of the present sample in pending_
};

}  // namespace kavra
