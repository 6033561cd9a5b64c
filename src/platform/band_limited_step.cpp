#include "platform/band_limited_step.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace kavra {

namespace {

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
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
double Kernel(double t) {
  constexpr double kHalf = BandLimitedStep::kTaps / 2.0;
  constexpr double kCutoff = BandLimitedStep::kCutoff;
  const double u = t / kHalf;
  if (u <= -1.0 || u >= 1.0) return 0.0;
  const double x = 2.0 * kCutoff * t;
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  const double window = BesselI0(BandLimitedStep::kKaiserBeta * std::sqrt(1.0 - u * u)) /
                        BesselI0(BandLimitedStep::kKaiserBeta);
  return 2.0 * kCutoff * sinc * window;
}

// Grid points per sample used to integrate the kernel; a multiple of kPhases so every
// tabulated position falls on a grid point.
constexpr int kGridPerSample = BandLimitedStep::kPhases;

// The running integral of the kernel from -kTaps / 2 on the fine grid, scaled to end at 1.
std::vector<double> IntegratedKernel() {
  constexpr int kPoints = BandLimitedStep::kTaps * kGridPerSample + 1;
  constexpr double kHalf = BandLimitedStep::kTaps / 2.0;
  constexpr double kStep = 1.0 / kGridPerSample;
  std::vector<double> integral(kPoints, 0.0);
  double previous = Kernel(-kHalf);
  for (int i = 1; i < kPoints; ++i) {
    const double value = Kernel(-kHalf + i * kStep);
    integral[i] = integral[i - 1] + 0.5 * (previous + value) * kStep;
    previous = value;
  }
  const double total = integral.back();
  for (double& v : integral) v /= total;
  return integral;
}

}  // namespace

BandLimitedStep::BandLimitedStep() {
  const std::vector<double> integral = IntegratedKernel();
  constexpr int kGridPerPhase = kGridPerSample / kPhases;
  for (int phase = 0; phase <= kPhases; ++phase) {
    for (int tap = 0; tap < kTaps; ++tap) {
      // The step's value `tap + phase / kPhases` samples after its start at -kTaps / 2.
      const int index = tap * kGridPerSample + phase * kGridPerPhase;
      correction_[phase][tap] = static_cast<float>(integral[index] - 1.0);
    }
  }
}

void BandLimitedStep::add_correction(float height, double since, float* out) const {
  const double position = since * kPhases;
  int phase = static_cast<int>(position);
  if (phase >= kPhases) phase = kPhases - 1;
  if (phase < 0) phase = 0;
  const float weight = static_cast<float>(position - phase);
  const auto& before = correction_[phase];
  const auto& after = correction_[phase + 1];
  const float height_before = height * (1.0f - weight);
  const float height_after = height * weight;
  for (int tap = 0; tap < kTaps; ++tap) {
    out[tap] += height_before * before[tap] + height_after * after[tap];
  }
}

}  // namespace kavra
