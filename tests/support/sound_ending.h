#pragma once

// How a captured sound (SDL's disk audio driver: 48 kHz mono signed 16-bit samples)
// ended: whether the last tone fell to silence over its stop ramp and the device went on
// taking samples after it, as it does when the sound closes after its last ramp.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kavra::testing {

inline std::vector<std::int16_t> read_raw_samples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return samples;
}

// Empty when the capture holds a tone that ends in its stop ramp (about 1.5 ms from full
// level to silence) followed by at least `quiet_after` silent samples; else what is wrong.
inline std::string why_the_sound_did_not_end_with_its_ramp(const std::vector<std::int16_t>& samples,
                                                           std::size_t quiet_after = 200) {
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  if (peak < 1000) return "no tone was heard (peak " + std::to_string(peak) + ")";
  std::size_t last = samples.size();
  while (last > 0 && samples[last - 1] == 0) --last;
  const std::size_t quiet = samples.size() - last;
  if (quiet < quiet_after) {
    return "only " + std::to_string(quiet) +
           " silent samples after the last sound: the "
           "device closed without playing the end out";
  }
  // The tone's steady level (edges may overshoot it), the last sample at that level, and
  // how the level falls from there to the last sample heard.
  std::vector<int> loud_sizes;
  for (const std::int16_t s : samples) {
    if (std::abs(int{s}) > peak / 2) loud_sizes.push_back(std::abs(int{s}));
  }
  std::nth_element(loud_sizes.begin(), loud_sizes.begin() + std::ssize(loud_sizes) / 2,
                   loud_sizes.end());
  const int level = loud_sizes[loud_sizes.size() / 2];
  std::size_t loud = last;
  while (loud > 0 && std::abs(int{samples[loud - 1]}) < level * 9 / 10) --loud;
  if (loud == 0) return "the tone never reached its full level";
  const std::size_t fall = last - loud;
  if (fall < 40 || fall > 120) {
    return "the tone fell from full level to silence over " + std::to_string(fall) +
           " samples, not over its ramp";
  }
  for (std::size_t i = last - 8; i < last; ++i) {
    if (std::abs(int{samples[i]}) > level / 5) return "the last samples heard are still loud";
  }
  return {};
}

}  // namespace kavra::testing
