#pragma once

namespace kavra {

// SIGINT, SIGTERM and SIGHUP while a live front-end plays, the same for every one of them.
// The handlers only note what came and wake the host (through the wake descriptor, when one
// is set); the host takes the notes at its poll point and ends play through the one way out.
//
// A second SIGTERM or SIGHUP ends the process at once, from the handler, when play does not
// get out: the first was taken and play is not being left (the program hangs), or the
// first has waited untaken for kSameRequest_s (the program never reaches a poll point), or
// leaving play has taken kStuckLeaving_s. Ending at once, the at-once hooks run first (the
// MIDI stream's all-off, the terminal's restore), then the signal takes its default action.
// A second one sooner is the same request sent twice (tmux and the kernel's hang-up both
// send SIGHUP when a terminal closes), or comes while play is being left: it is noted, and
// the way out, which ends the process by the signal, finishes the MIDI stream and the take.
//
// Handlers get no context, so what they share lives in one record at file scope. Each
// holder installs the handlers for as long as it lives; they stay while any holder does
// (run_live holds them for the whole of a live run, and --help's terminal probe for its
// moment in raw mode).
class EndingSignals {
 public:
  static constexpr double kSameRequest_s = 1.0;
  static constexpr double kStuckLeaving_s = 5.0;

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
  // As take(), as the one signal to end by: SIGTERM or SIGHUP, else SIGINT; 0 for none.
  static int take_signal_number();
  // A descriptor the handlers write a byte to, to wake a host's poll(); -1 for none.
  static void set_wake_fd(int fd);
  // Sets (or with null, removes) the hook of `slot`.
  static void set_at_once_hook(Hook slot, void (*hook)(void*), void* context);
  // Runs the at-once hooks; async-signal-safe, for a handler that ends the process.
  static void run_at_once_hooks();
  // Play is being left through the way out: a second request waits for it.
  static void leaving();
};

}  // namespace kavra
