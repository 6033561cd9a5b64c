#pragma once

namespace kavra {

// SIGINT, SIGTERM and SIGHUP while a live front-end plays, the same for every one of them.
// The handlers only note what came and wake the host (through the wake descriptor, when one
// is set); the host takes the notes at its poll point and ends play through the one way out.
//
// A second SIGTERM or SIGHUP ends the process at once, from the handler, so a hung program
// still goes: the at-once hooks run first (the MIDI stream's all-off, the terminal's
// restore), then the signal takes its default action.
//
// Handlers get no context, so what they share lives in one record at file scope. Each
// holder installs the handlers for as long as it lives; they stay while any holder does
// (the run function holds them from before the terminal is entered until after it is left).
class EndingSignals {
 public:
  struct Noted {
    bool interrupted = false;  // SIGINT
    int ending = 0;            // SIGTERM or SIGHUP (the first one noted), or 0
  };
  // What runs in a handler before the process ends at once; must be async-signal-safe.
  enum class Hook { kMidi, kScreen };

  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // The signals noted since the last call.
  static Noted take();
  // A descriptor the handlers write a byte to, to wake a host's poll(); -1 for none.
  static void set_wake_fd(int fd);
  // Sets (or with null, removes) the hook of `slot`.
  static void set_at_once_hook(Hook slot, void (*hook)(void*), void* context);
  // Runs the at-once hooks; async-signal-safe, for a handler that ends the process.
  static void run_at_once_hooks();
  // Play is being left through the way out.
  static void leaving();
};

}  // namespace kavra
