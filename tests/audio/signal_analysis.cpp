/*
 * Measures captured sound in two independent ways: pitch is timed in the sample domain from zero
 * crossings, while unwanted tones are sought in a windowed spectrum. For the spectrum, the samples
 * are weighted by the window, transformed in place, and scanned once up to the limit, sorting bins
 * into fundamental, harmonics and the rest. Nothing is kept between calls.
 */
#include "signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kavra::testing {

namespace {

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // Here j counts in bit-reversed order, carrying from the top bit down: for n = 8 it runs 4, 2,
  // 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> unit(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + length / 2] * w;
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
        w *= unit;
      }
    }
  }
}

double blackman_harris(std::size_t i, std::size_t size) {
  const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size);
  return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
}

}  // namespace

double zero_crossing_frequency_hz(std::span<const std::int16_t> samples) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double before = samples[i - 1];
      const double after = samples[i];
      // The crossing lies on the straight line between the two samples: -100 at index 9 and 300 at
      // index 10 give 9 + 100/400 = 9.25.
      const double at = static_cast<double>(i - 1) - before / (after - before);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * kSampleRate_hz / (last - first);
}

double strongest_non_harmonic_db(std::span<const std::int16_t> samples, std::size_t size,
                                 double f0_hz, double limit_hz) {
  std::vector<std::complex<double>> spectrum(size);
  // `samples` must hold at least `size` values. The window's gain needs no correction, since it
  // cancels in the final ratio.
  for (std::size_t i = 0; i < size; ++i) spectrum[i] = samples[i] * blackman_harris(i, size);
  fft(spectrum);
  const double bin_hz = kSampleRate_hz / static_cast<double>(size);
  // The window's main lobe is 4 bins wide each side; its side lobes fall below -92 dB
  // farther out. Leave a margin around every harmonic.
  const double guard_hz = 16 * bin_hz;
  double fundamental = 0.0;
  double strongest = 0.0;
  for (std::size_t k = 0; k < size / 2; ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    if (f >= limit_hz) break;
    const double magnitude = std::abs(spectrum[k]);
    // The fundamental's peak may fall between bins, so the largest bin within the guard stands for
    // it.
    if (std::abs(f - f0_hz) < guard_hz) fundamental = std::max(fundamental, magnitude);
    const double harmonic = std::max(1.0, std::round(f / f0_hz));
    if (std::abs(f - harmonic * f0_hz) < guard_hz || f < guard_hz) continue;
    strongest = std::max(strongest, magnitude);
  }
  // The floor keeps the logarithm finite when no other component was found.
  return 20.0 * std::log10(std::max(strongest, 1e-12) / fundamental);
}

}  // namespace kavra::testing
