#pragma once

#include <array>
#include <cstddef>

namespace kavra {

// The correction that turns a naive unit step into a band-limited one. A square wave built
// from naive +-1 levels plus this correction at every edge carries no harmonics above the
// cutoff, so nothing folds back below the Nyquist frequency. The step is a windowed-sinc
// low-pass (Kaiser window) integrated over time; its centre lies kTaps / 2 samples after
// the naive edge, so the corrected wave runs that many samples late.
class BandLimitedStep {
 public:
  // Samples over which one step's correction is spread.
  static constexpr std::size_t kTaps = 32;
  // Fractional edge positions tabulated between two samples (linearly interpolated).
  static constexpr std::size_t kPhases = 256;
  // Cutoff of the low-pass as a fraction of the sample rate (20.16 kHz at 48 kHz).
  static constexpr double kCutoff = 0.42;
  // Kaiser window shape: about 80 dB of stop-band attenuation.
  static constexpr double kKaiserBeta = 8.0;

  BandLimitedStep();

  // Adds `height` times the correction of a step that happened `since` samples
  // (0 <= since < 1) before the current sample to `out[0]` (the current sample) up to
  // `out[kTaps - 1]`.
  void add_correction(float height, double since, float* out) const;

 private:
  // correction_[phase][tap] = step(tap + phase / kPhases - kTaps / 2) - 1.
  std::array<std::array<float, kTaps>, kPhases + 1> correction_{};
};

}  // namespace kavra
