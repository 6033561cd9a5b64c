#pragma once

#include <string>
#include <string_view>

namespace kavra::terminal {

// The terminal on standard input and output, in the modes the organ needs: raw input, the
// alternate screen with the cursor hidden and autowrap off, mouse and focus reporting, and
// optionally the kitty keyboard flags. Every way out restores what enter() changed, in
// the reverse of kModes' order (tty.cpp): the end of an open synchronized update, focus and
// mouse reporting off, the title put back, the keyboard flags popped, autowrap on, the
// cursor shown, colours reset, the main screen; then the saved settings. leave() (also from
// the destructor) does it on every way out that unwinds; the signal handlers do it on
// SIGQUIT and fatal signals (with write(2) and tcsetattr only), then let the signal take
// its default action. SIGINT, SIGTERM and SIGHUP are EndingSignals', which whoever enters the
// terminal holds (the live run, for the whole of play): noted for the front-end, which ends play
// through its one way out; when an ending signal ends the process at once (EndingSignals says
// when), the terminal is restored first. SIGTSTP, SIGCONT and SIGWINCH are only noted, for the
// front-end to act on (take_signals()).
class Tty {
 public:
  struct Signals {
    bool interrupted = false;  // SIGINT
    bool stop = false;         // SIGTSTP
    bool continued = false;    // SIGCONT
    bool resized = false;      // SIGWINCH
    int ending = 0;            // SIGTERM or SIGHUP (the first one noted), or 0
  };
  struct Size {
    int rows = 25;
    int columns = 80;
  };

  Tty(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Saves the settings, switches to raw input and the organ's screen modes (mouse
  // reporting only when `mouse`), and installs the signal handlers. False, with `error`
  // set, when the settings cannot be read or changed. Only one Tty may be entered at once.
  bool enter(bool mouse, std::string& error);
  // Raw input only, for a short query on the main screen (no screen modes).
  bool enter_raw(std::string& error);
  // Pushes kitty keyboard protocol flags; leaving pops them.
  void push_keyboard_flags(int flags);
  // Sets the terminal's window title (OSC 2) over the one it had, which every way out
  // puts back (xterm's title stack). Printable text only; once per entry.
  void set_title(std::string title);
  // Restores everything enter() changed. Does nothing when not entered.
  void leave();
  // Hands the terminal back (restored), stops the process as SIGTSTP would, and takes the
  // terminal again once the process is continued.
  void suspend();
  // Applies raw input and the screen modes again, after someone else stopped and
  // continued the process (the shell may have reset the settings).
  void reassert();

  // Writes all of `bytes`; false once the terminal is gone.
  bool write_all(std::string_view bytes);
  // What has arrived so far; never blocks.
  std::string read_available();
  // Whether the terminal has gone away: its input ended or failed, or a write failed.
  bool gone() const { return gone_; }
  // Sleeps until input arrives, a signal is noted, `also_fd` (when not -1) becomes
  // readable, or `timeout_s` passes.
  void wait_for_input(double timeout_s, int also_fd = -1);
  // The signals noted since the last call.
  Signals take_signals();
  Size size() const;
  bool entered() const { return entered_; }

 private:
  bool save_and_make_raw(bool screen_modes, std::string& error);
  // The sequence that sets the organ's modes: all of them when `entering`; otherwise only
  // the screen modes, which a shell may have reset while the process was stopped.
  std::string set_sequence(bool entering) const;
  // Saves the terminal's title and sets ours.
  std::string title_sequence() const;

  int input_fd_;
  int output_fd_;
  bool entered_ = false;
  bool screen_modes_ = false;
  bool mouse_ = true;
  int keyboard_flags_ = 0;  // pushed flags, 0 when none
  bool gone_ = false;
  std::string title_;  // the title set, "" when none
};

}  // namespace kavra::terminal
