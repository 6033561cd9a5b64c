#include "window/captured_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/child_process.h"

namespace kavra::testing {

std::vector<std::int16_t> read_captured_samples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(low | high << 8);
  }
  return samples;
}

std::vector<SoundStretch> stretches_of(const std::vector<std::int16_t>& samples, double loud_rms) {
  constexpr std::size_t kBlock = 480;
  std::vector<SoundStretch> stretches;
  for (std::size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
    double energy = 0;
    for (std::size_t i = start; i < start + kBlock; ++i)
      energy += static_cast<double>(samples[i]) * samples[i];
    const bool loud = std::sqrt(energy / kBlock) > loud_rms;
    const double begin_s = static_cast<double>(start) / kCaptureRate_hz;
    const double end_s = static_cast<double>(start + kBlock) / kCaptureRate_hz;
    if (stretches.empty() || stretches.back().tone != loud) {
      stretches.push_back(SoundStretch{loud, begin_s, end_s, 0});
    } else {
      stretches.back().end_s = end_s;
    }
  }
  for (SoundStretch& stretch : stretches) {
    if (!stretch.tone) continue;
    const auto first = static_cast<std::size_t>(stretch.start_s * kCaptureRate_hz);
    const auto last = static_cast<std::size_t>(stretch.end_s * kCaptureRate_hz);
    // Periods between the first and the last rising zero crossing: the stretch's edges are
    // whole blocks, which would stretch a short tone's length by up to two of them.
    std::size_t rising = 0, first_rising = 0, last_rising = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
      if (samples[i - 1] < 0 && samples[i] >= 0) {
        if (rising++ == 0) first_rising = i;
        last_rising = i;
      }
    }
    if (rising >= 2) {
      stretch.frequency_hz = static_cast<double>(rising - 1) * kCaptureRate_hz /
                             static_cast<double>(last_rising - first_rising);
    }
  }
  return stretches;
}

int peak_of_last(const std::vector<std::int16_t>& samples, std::size_t count) {
  int peak = 0;
  const std::size_t from = samples.size() > count ? samples.size() - count : 0;
  for (std::size_t i = from; i < samples.size(); ++i)
    peak = std::max(peak, std::abs(int{samples[i]}));
  return peak;
}

namespace {

// Reads the capture until `holds` says yes of its stretches; whether it did in time.
bool wait_for_stretches(const std::string& path, double timeout_s,
                        const std::function<bool(const std::vector<SoundStretch>&)>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    if (holds(stretches_of(read_captured_samples(path)))) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    pause(0.02);
  }
}

}  // namespace

bool wait_until_sounding(const std::string& path, double length_s, double timeout_s) {
  return wait_for_stretches(path, timeout_s,
                            [length_s](const std::vector<SoundStretch>& stretches) {
                              return !stretches.empty() && stretches.back().tone &&
                                     stretches.back().length_s() >= length_s;
                            });
}

bool wait_until_quiet_after_tones(const std::string& path, std::size_t tones, double timeout_s) {
  return wait_for_stretches(path, timeout_s, [tones](const std::vector<SoundStretch>& stretches) {
    const auto heard = static_cast<std::size_t>(
        std::count_if(stretches.begin(), stretches.end(),
                      [](const SoundStretch& stretch) { return stretch.tone; }));
    return heard >= tones && !stretches.empty() && !stretches.back().tone &&
           stretches.back().length_s() >= 0.1;
  });
}

}  // namespace kavra::testing
