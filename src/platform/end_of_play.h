#pragma once

#include <string>
#include <utility>

namespace kavra {

// The one way out of the program while it runs. When play must end before the program
// returns (the error report, the window closed, SIGTERM or SIGHUP, the terminal lost,
// a script run out), it is thrown from the error report or from a host's wait, never from
// anywhere else, and caught only in the front-end's run function: the program's stack
// unwinds and the run function's objects restore the terminal, let the sound's last ramp
// be heard before the sound card closes, and close the window, as on a normal end.
// Deliberately not a std::exception, so that no handler for those can swallow it.
struct EndOfPlay {
  enum class Cause {
    kErrorReport,   // the platform's error report; message holds its text
    kScriptEnded,   // a headless script ran out while the program was still running
    kWindowClosed,  // the user closed the window (or SDL turned SIGINT or SIGTERM into that)
    kSignal,        // SIGTERM or SIGHUP, or a second Ctrl+C while play was ending
    kTerminalLost,  // the terminal went away (its input ended or failed)
    kDisplayLost,   // the window's display went away (its server ended, the connection dropped)
  };

  EndOfPlay(Cause cause_of_end, int exit_status, std::string text = {}, int signal = 0)
      : cause(cause_of_end), status(exit_status), message(std::move(text)), signal_number(signal) {}

  Cause cause;
  int status;             // the process's exit status
  std::string message;    // for standard error once the devices are restored; may be empty
  int signal_number = 0;  // kSignal: the signal to end by once everything is restored
};

}  // namespace kavra
