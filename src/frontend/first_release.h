#pragma once

namespace kavra {

// The first release time-out of a terminal that reports no key release: how long a key
// that has not repeated yet counts as held. KAVRA_RELEASE_MS fixes it within these bounds;
// the settings, the terminal and its --help all take the numbers from here.
struct FirstRelease {
  static constexpr int kDefaultMs = 700;
  static constexpr int kShortestMs = 50;
  static constexpr int kLongestMs = 5000;
};

}  // namespace kavra
