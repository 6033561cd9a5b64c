#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/scan_codes.h"

namespace kavra {

// How a live host ends play from outside the program, the same in every front-end. The
// ending signals (EndingSignals) are taken at each poll point: SIGTERM or SIGHUP ends play
// at once (EndOfPlay from the host's wait), as does a second interrupt while play is ending.
// A first interrupt (Ctrl+C, SIGINT) ends play the way F3 does, so the program leaves
// through its own exit path (the sound stopped, the exit transition shown): from then on F3
// is typed whenever the keyboard is idle, at most every kEndKeyInterval_s, down at one poll
// point and up at the next, so it also gets past the welcome screen, which takes any key.
// While ending, the host drops new input (MIDI's included) and releases every key.
class PlayEnding {
 public:
  static constexpr std::uint8_t kEndKey = scan::kF1 + 2;  // F3
  static constexpr double kEndKeyInterval_s = 0.1;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // One change of the typed end key.
  struct KeyChange {
    std::uint8_t make_code = kEndKey;
    bool down = false;
  };

  // Takes the signals noted since the last poll point; throws EndOfPlay when play ends now.
  // True when a first interrupt began the ending just now (the host releases its keys).
  bool take_signals(bool interrupted, int ending_signal, double now_s);
  // An end asked for by a key (F3 or Ctrl+C where the host routes them itself): true when
  // the ending began just now.
  bool begin(double now_s);
  bool ending() const { return ending_; }

  // The end key's change to apply at this poll point, if any. `keyboard_idle`: the host has
  // nothing queued and the program has read every key.
  std::optional<KeyChange> end_key(double now_s, bool keyboard_idle);
  // When the host's wait must wake for the end key: a release is due at the next poll
  // point; a press at its time, unless that has passed (then it waits for the program to
  // read its keys, which a poll point tells).
  double wake_s(double now_s) const;

 private:
  bool ending_ = false;
  bool key_down_ = false;
  double next_key_s_ = 0;
};

}  // namespace kavra
