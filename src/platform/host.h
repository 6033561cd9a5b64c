#pragma once

#include <string_view>

namespace kavra {

class MachineInput;

// What a front-end gives the emulated PC: a clock, and the one place where real (or
// scripted) input reaches the machine and the screen reaches the user.
class Host {
 public:
  virtual ~Host() = default;

  // Seconds since the run began on the host's clock (virtual or real); never decreases.
  virtual double now_s() = 0;

  // Applies all input that has arrived through `input`, the machine's input API, shows
  // the screen (input.screen()) if it changed, and, when `deadline_s` lies ahead, lets
  // time pass until then or until input arrives, whichever comes first, applying that
  // input too. Input reaches the machine only inside this call. May return before the
  // deadline.
  virtual void wait(MachineInput& input, double deadline_s) = 0;

  // Restores the front-end's devices, reports `message` and ends the process with a
  // non-zero status. Tests may throw instead.
  [[noreturn]] virtual void fatal_error(std::string_view message) = 0;
};

}  // namespace kavra
