#include "platform/band_limited_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace kavra {

namespace {

// The modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

// The windowed-sinc low-pass impulse response at `t` samples from its centre.
double kernel(double t) {
  constexpr double kHalf = BandLimitedStep::kTaps / 2.0;
  constexpr double kCutoff = BandLimitedStep::kCutoff;
  const double u = t / kHalf;
  if (u <= -1.0 || u >= 1.0) return 0.0;
  const double x = 2.0 * kCutoff * t;
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  const double window = bessel_i0(BandLimitedStep::kKaiserBeta * std::sqrt(1.0 - u * u)) /
                        bessel_i0(BandLimitedStep::kKaiserBeta);
  return 2.0 * kCutoff * sinc * window;
}

// Grid points per sample used to integrate the kernel; a multiple of kPhases so every
// tabulated position falls on a grid point.
constexpr std::size_t kGridPerSample = BandLimitedStep::kPhases;

// The running integral of the kernel from -kTaps / 2 on the fine grid, scaled to end at 1.
std::vector<double> integrated_kernel() {
  constexpr std::size_t kPoints = BandLimitedStep::kTaps * kGridPerSample + 1;
  constexpr double kHalf = BandLimitedStep::kTaps / 2.0;
  constexpr double kStep = 1.0 / kGridPerSample;
  std::vector<double> integral(kPoints, 0.0);
  double previous = kernel(-kHalf);
  for (std::size_t i = 1; i < kPoints; ++i) {
    const double value = kernel(-kHalf + static_cast<double>(i) * kStep);
    integral[i] = integral[i - 1] + 0.5 * (previous + value) * kStep;
    previous = value;
  }
  const double total = integral.back();
  for (double& v : integral) v /= total;
  return integral;
}

}  // namespace

BandLimitedStep::BandLimitedStep() {
  const std::vector<double> integral = integrated_kernel();
  constexpr std::size_t kGridPerPhase = kGridPerSample / kPhases;
  for (std::size_t phase = 0; phase <= kPhases; ++phase) {
    for (std::size_t tap = 0; tap < kTaps; ++tap) {
      // The step's value `tap + phase / kPhases` samples after its start at -kTaps / 2.
      const std::size_t index = tap * kGridPerSample + phase * kGridPerPhase;
      correction_[phase][tap] = static_cast<float>(integral[index] - 1.0);
    }
  }
}

void BandLimitedStep::add_correction(float height, double since, float* out) const {
  const double position = since * kPhases;
  const std::size_t phase =
      position <= 0.0 ? 0 : std::min(static_cast<std::size_t>(position), kPhases - 1);
  const auto weight = static_cast<float>(position - static_cast<double>(phase));
  const auto& before = correction_[phase];
  const auto& after = correction_[phase + 1];
  const float height_before = height * (1.0f - weight);
  const float height_after = height * weight;
  for (std::size_t tap = 0; tap < kTaps; ++tap) {
    out[tap] += height_before * before[tap] + height_after * after[tap];
  }
}

}  // namespace kavra
