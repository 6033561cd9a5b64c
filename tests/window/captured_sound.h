#pragma once

// What the SDL disk audio driver captured: 48 kHz mono signed 16-bit samples, cut into
// stretches of tone and of quiet.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hardware_rates.h"

namespace kavra::testing {

// The disk driver captures at the rate the speaker renders.
constexpr double kCaptureRate_hz = kSampleRate_hz;

std::vector<std::int16_t> read_captured_samples(const std::string& path);

struct SoundStretch {
  bool tone = false;
  double start_s = 0;
  double end_s = 0;
  double frequency_hz = 0;  // of a tone, from its rising zero crossings
  double length_s() const { return end_s - start_s; }
};

// Consecutive 10 ms blocks that are all loud (RMS above `loud_rms`) or all quiet form a
// stretch; the stretches cover the whole capture in order.
std::vector<SoundStretch> stretches_of(const std::vector<std::int16_t>& samples,
                                       double loud_rms = 500.0);

// Waits until the capture at `path` ends in a tone of at least `length_s`: a note sounds
// now. Whether it did within `timeout_s`.
bool wait_until_sounding(const std::string& path, double length_s = 0.1, double timeout_s = 10.0);
// Waits until the capture at `path` holds `tones` tones, the last of them ended: that many
// notes have sounded and the speaker is quiet. Whether it did within `timeout_s`.
bool wait_until_quiet_after_tones(const std::string& path, std::size_t tones,
                                  double timeout_s = 10.0);

// The largest magnitude among the last `count` samples.
int peak_of_last(const std::vector<std::int16_t>& samples, std::size_t count);

}  // namespace kavra::testing
