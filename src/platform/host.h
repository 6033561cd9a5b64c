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
  // deadline. When play must end from outside (the window closed, SIGTERM or SIGHUP, the
  // terminal gone, the script run out), throws EndOfPlay: a host's wait and the error
  // report are the only places it is thrown from.
  virtual void wait(MachineInput& input, double deadline_s) = 0;

  // Told of the error report before the program unwinds (see EndOfPlay): a host writes
  // down what must be written before the devices close (the headless transcript's error
  // line). Restoring the devices and telling the user are the run function's. Tests may
  // throw here instead.
  virtual void report_error(std::string_view message) = 0;
};

}  // namespace kavra
