#pragma once

// A host on virtual time for in-process tests: input is scheduled as actions at virtual
// times, waits jump straight to the next deadline or action, and the error report throws.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/machine.h"

namespace kavra::testing {

struct IllegalFunctionCallError : std::runtime_error {
  explicit IllegalFunctionCallError(std::string_view message)
      : std::runtime_error(std::string(message)) {}
};

// Thrown when a test's program runs past the host's time limit.
struct TimeLimitReached : std::runtime_error {
  TimeLimitReached() : std::runtime_error("virtual time limit reached") {}
};

class TestHost : public Host {
 public:
  explicit TestHost(double time_limit_s = 600.0) : limit_s_(time_limit_s) {}

  double now_s() override { return now_s_; }

  void wait(MachineInput& input, double deadline_s) override {
    apply_due(input);
    // Each wait costs a microsecond, so virtual time always moves on.
    double target = std::max(deadline_s, now_s_ + 1e-6);
    if (!actions_.empty()) target = std::min(target, std::max(actions_.begin()->first, now_s_));
    advance_to(input, target);
    apply_due(input);
    ++waits_;
  }

  void report_error(std::string_view message) override { throw IllegalFunctionCallError(message); }

  // Runs `action` on the machine's input API once virtual time reaches `at_s`.
  void at(double at_s, std::function<void(MachineInput&)> action) {
    actions_.emplace(at_s, std::move(action));
  }

  // Renders the speaker along with virtual time when set (headless sound clock).
  void set_drives_sound(bool on) { drives_sound_ = on; }
  long waits() const { return waits_; }

 private:
  void advance_to(MachineInput& input, double target_s) {
    if (target_s > limit_s_) throw TimeLimitReached();
    if (drives_sound_) {
      const auto target_frame = static_cast<std::uint64_t>(target_s * Speaker::kSampleRate_hz);
      const auto done = input.speaker().frames_rendered();
      if (target_frame > done) input.speaker().advance(target_frame - done);
    }
    now_s_ = std::max(now_s_, target_s);
  }

  void apply_due(MachineInput& input) {
    while (!actions_.empty() && actions_.begin()->first <= now_s_) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action(input);
    }
  }

  double now_s_ = 0;
  double limit_s_;
  bool drives_sound_ = true;
  long waits_ = 0;
  std::multimap<double, std::function<void(MachineInput&)>> actions_;
};

}  // namespace kavra::testing
