#pragma once

#include <chrono>

namespace kavra::terminal {

// Seconds on the steady clock since the run began.
class RunClock {
 public:
  double now_s() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kavra::terminal
