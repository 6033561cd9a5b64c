// The --help paragraph on key release: which tier this terminal gets, and why.

#include <unistd.h>

#include <string>

#include "frontend/ending_signals.h"
#include "frontend/environment.h"
#include "frontend/first_release.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/keyboard_protocol.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/run_terminal.h"
#include "frontend/terminal/tty.h"

namespace kavra {
namespace {

// The tiers, with the first release time-out and its bounds from their constants.
std::string tiers() {
  const std::string first_ms = std::to_string(FirstRelease::kDefaultMs) + " ms";
  return "Key release. On a PC keyboard a note stops when its key is released. Reported\n"
         "release: terminals that speak the kitty keyboard protocol (kitty, foot, Ghostty,\n"
         "Alacritty 0.13 or later, WezTerm with enable_kitty_keyboard, iTerm2, Rio, recent\n"
         "Windows Terminal) report every release, and KAVRA asks them for it at start.\n"
         "Inferred release: other terminals (GNOME Terminal and other VTE terminals,\n"
         "Konsole, xterm, the Linux console, tmux and screen) send only the auto-repeats\n"
         "of a held key, so KAVRA takes a key as released when its repeats stop: " +
         first_ms +
         "\n"
         "after a press that is not repeated (longer than the usual repeat delays of 250\n"
         "to 660 ms, so a held key is not cut before its first repeat), or 3 repeat\n"
         "intervals (at least 100 ms) after its last repeat.\n"
         "KAVRA_RELEASE_MS=N sets the " +
         first_ms + " (" + std::to_string(FirstRelease::kShortestMs) + " to " +
         std::to_string(FirstRelease::kLongestMs) +
         "); on the Linux console, whose\n"
         "repeat delay is 250 ms, 300 makes short notes shorter.\n";
}

// Asks the terminal on standard input and output, when there is one.
std::string this_terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return {};
  // Only in the foreground: changing a terminal's settings from the background stops us.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return {};
  // Not in play: the probe holds the ending signals itself for its moment in raw mode, as
  // the live run does for play, so one that ends the process restores the terminal first.
  const EndingSignals signals;
  terminal::Tty tty(STDIN_FILENO, STDOUT_FILENO);
  std::string error;
  if (!tty.enter_raw(error)) return {};
  terminal::InputDecoder decoder;
  const terminal::RunClock clock;
  const bool reports = terminal::terminal_reports_key_release(tty, decoder, clock);
  tty.leave();
  if (reports) {
    return "This terminal answers the kitty keyboard protocol: release is reported.\n";
  }
  std::string answer = "This terminal does not answer the kitty keyboard protocol";
  if (environment_value("TMUX")) answer += " (tmux passes no key release on)";
  return answer + ": release is inferred.\n";
}

}  // namespace

std::string terminal_tier_help() {
  return tiers() + this_terminal();
}

}  // namespace kavra
