#include "platform/square_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/hardware_rates.h"

namespace kavra {

namespace {

// Phase units the wave advances each sample: a timer period is 48000 units and 1193180
// timer periods pass in 48000 samples.
constexpr std::uint64_t kPhasePerSample = kTimerHz;
constexpr std::uint64_t kPhasePerTimerPeriod = kSampleRate_hz;
constexpr float kFullScale = 32767.0f;

}  // namespace

SquareVoice::SquareVoice(const BandLimitedStep& steps) : steps_(steps) {
  for (std::size_t k = 0; k <= kRampFrames; ++k) {
    const double rise =
        0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) / kRampFrames);
    gain_[k] = static_cast<float>(rise * kLevel * kFullScale);
  }
}

void SquareVoice::sound(std::uint32_t divisor) {
  if (divisor < kSmallestAudibleDivisor) {
    release();
    return;
  }
  if (silent()) restart();
  on_ = true;
  if (divisor == divisor_) return;
  const std::uint64_t period = std::uint64_t{divisor} * kPhasePerTimerPeriod;
  const std::uint64_t half = period / 2;
  // Keep the same fraction of the period, on the same side of the falling edge.
  const double fraction = static_cast<double>(phase_) / static_cast<double>(period_);
  std::uint64_t phase = static_cast<std::uint64_t>(fraction * static_cast<double>(period));
  if (level_ > 0) {
    phase = std::min(phase, half - 1);
  } else {
    phase = std::clamp(phase, half, period - 1);
  }
  divisor_ = divisor;
  period_ = period;
  half_ = half;
  phase_ = phase;
}

void SquareVoice::release() {
  on_ = false;
}

void SquareVoice::restart() {
  phase_ = 0;
  level_ = 1.0f;
  pending_.fill(0.0f);
  pending_at_ = 0;
}

float SquareVoice::next_wave_sample() {
  phase_ += kPhasePerSample;
  constexpr std::size_t kTaps = BandLimitedStep::kTaps;
  // An audible pitch advances by less than half a period a sample: at most one edge.
  if (level_ > 0.0f) {
    if (phase_ >= half_) {
      const double since = static_cast<double>(phase_ - half_) / kPhasePerSample;
      steps_.add_correction(-2.0f, since, &pending_[pending_at_]);
      level_ = -1.0f;
    }
  } else if (phase_ >= period_) {
    phase_ -= period_;
    const double since = static_cast<double>(phase_) / kPhasePerSample;
    steps_.add_correction(2.0f, since, &pending_[pending_at_]);
    level_ = 1.0f;
  }
  const float sample = level_ + pending_[pending_at_];
  pending_[pending_at_] = 0.0f;
  if (++pending_at_ == kTaps) {
    // Move the corrections still to come down to the start of the buffer.
    std::copy(pending_.begin() + kTaps, pending_.end(), pending_.begin());
    std::fill(pending_.begin() + kTaps, pending_.end(), 0.0f);
    pending_at_ = 0;
  }
  return sample;
}

void SquareVoice::render(std::int16_t* out, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    if (on_) {
      if (ramp_ < kRampFrames) ++ramp_;
    } else if (ramp_ > 0) {
      --ramp_;
    } else {
      std::fill(out + i, out + frames, std::int16_t{0});
      divisor_ = 0;
      return;
    }
    const float value = next_wave_sample() * gain_[ramp_];
    const float clamped = std::clamp(value, -kFullScale, kFullScale);
    out[i] = static_cast<std::int16_t>(std::lrint(clamped));
  }
}

void SquareVoice::skip(std::size_t frames) {
  const std::size_t ramp_frames = std::min(frames, kRampFrames);
  ramp_ = on_ ? std::min(kRampFrames, ramp_ + ramp_frames) : ramp_ - std::min(ramp_, ramp_frames);
  if (silent()) {
    divisor_ = 0;
    return;
  }
  phase_ = (phase_ + (frames % period_) * kPhasePerSample) % period_;
  level_ = phase_ < half_ ? 1.0f : -1.0f;
  pending_.fill(0.0f);
  pending_at_ = 0;
}

}  // namespace kavra
