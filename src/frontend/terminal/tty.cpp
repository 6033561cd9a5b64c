#include "frontend/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include "frontend/ending_signals.h"

namespace kavra::terminal {
namespace {

// A setting of the terminal that the organ changes: the sequence that sets it (empty when
// the renderer sets it as it draws, or the mode makes it) and the one that puts the terminal's
// default back.
struct TerminalMode {
  enum class Kind : std::uint8_t {
    kScreen,         // set on entering and again when the settings are reasserted
    kOnce,           // set on entering only: entering twice would clear or stack
    kMouse,          // a screen mode set only when mouse reporting is asked for
    kKeyboardFlags,  // the pushed kitty keyboard flags, popped only when pushed
    kTitle,          // our window title over the saved one, put back only when set
  };
  std::string_view set;
  std::string_view reset;
  Kind kind = Kind::kScreen;
};

// The modes in the order they are set; restoring resets them in the reverse order.
// Resetting a mode that was never set is harmless, so the restore resets mouse reporting
// whether or not it was asked for; only the keyboard flags' and the title's pops wait for
// a push, since the terminal keeps a stack of each.
constexpr TerminalMode kModes[] = {
    {"\x1b[?1049h", "\x1b[?1049l", TerminalMode::Kind::kOnce},   // the alternate screen
    {"", "\x1b[0m"},                                             // the renderer's colours
    {"\x1b[?25l", "\x1b[?25h"},                                  // cursor hidden
    {"\x1b[?7l", "\x1b[?7h"},                                    // autowrap off
    {"", "\x1b[<u", TerminalMode::Kind::kKeyboardFlags},         // kitty keyboard flags
    {"", "\x1b[23;0t", TerminalMode::Kind::kTitle},              // xterm's title stack
    {"\x1b[?1000h", "\x1b[?1000l", TerminalMode::Kind::kMouse},  // mouse buttons
    {"\x1b[?1003h", "\x1b[?1003l", TerminalMode::Kind::kMouse},  // mouse motion
    {"\x1b[?1006h", "\x1b[?1006l", TerminalMode::Kind::kMouse},  // SGR mouse reports
    {"\x1b[?1004h", "\x1b[?1004l"},                              // focus reports
    {"", "\x1b[?2026l"},  // the renderer's synchronized update, should one be open
};

// A restoring sequence, built at compile time so the signal handlers only write it.
struct RestoreSequence {
  std::array<char, 128> bytes{};
  std::size_t size = 0;
};

constexpr RestoreSequence restore_sequence(bool flags_pushed, bool title_pushed) {
  RestoreSequence sequence;
  for (auto mode = std::rbegin(kModes); mode != std::rend(kModes); ++mode) {
    if (mode->kind == TerminalMode::Kind::kKeyboardFlags && !flags_pushed) continue;
    if (mode->kind == TerminalMode::Kind::kTitle && !title_pushed) continue;
    for (const char c : mode->reset) sequence.bytes[sequence.size++] = c;
  }
  return sequence;
}

// By whether keyboard flags, then a title, were pushed.
constexpr RestoreSequence kRestore[2][2] = {
    {restore_sequence(false, false), restore_sequence(false, true)},
    {restore_sequence(true, false), restore_sequence(true, true)}};

// What a signal handler needs to put the terminal back. Handlers get no context, so this
// one record has to live at file scope; only the Tty that is entered writes it, and the
// handlers only read it (and the flags they set).
struct RestoreRecord {
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};
  volatile sig_atomic_t active = 0;        // the terminal needs restoring
  volatile sig_atomic_t screen_modes = 0;  // the screen modes are on
  volatile sig_atomic_t flags_pushed = 0;  // keyboard flags are pushed
  volatile sig_atomic_t title_pushed = 0;  // our title stands over the saved one
  volatile sig_atomic_t stop = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  int wake_read_fd = -1;
  int wake_write_fd = -1;
};

RestoreRecord the_record;

// SIGINT, SIGTERM and SIGHUP are EndingSignals'.
constexpr int kNotedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kQuitAndFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,
                                        SIGILL,  SIGABRT, SIGTRAP, SIGSYS};

void write_raw(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: write(2) and tcsetattr only.
void restore_from_record() {
  if (!the_record.active) return;
  the_record.active = 0;
  if (the_record.screen_modes) {
    const RestoreSequence& sequence =
        kRestore[the_record.flags_pushed ? 1 : 0][the_record.title_pushed ? 1 : 0];
    write_raw(the_record.output_fd, sequence.bytes.data(), sequence.size);
  }
  // Drop unread input, so no key report of ours ends up in the shell.
  ::tcsetattr(the_record.input_fd, TCSAFLUSH, &the_record.saved);
}

void wake() {
  if (the_record.wake_write_fd < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(the_record.wake_write_fd, &byte, 1);
  errno = saved_errno;
}

void on_noted_signal(int signal_number) {
  switch (signal_number) {
    case SIGTSTP:
      the_record.stop = 1;
      break;
    case SIGCONT:
      the_record.continued = 1;
      break;
    case SIGWINCH:
      the_record.resized = 1;
      break;
    default:
      break;
  }
  wake();
}

void restore_from_handler(void*) {
  restore_from_record();
}

void on_ending_signal(int signal_number) {
  EndingSignals::run_at_once_hooks();  // the terminal's restore among them, when entered
  restore_from_record();
  // The handler was installed with SA_RESETHAND, so the default action is back; raised
  // again, the signal takes it once this handler returns (a fault simply recurs).
  ::raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
}

void install_handlers() {
  for (int signal_number : kNotedSignals) install(signal_number, on_noted_signal, 0);
  for (int signal_number : kQuitAndFatalSignals)
    install(signal_number, on_ending_signal, static_cast<int>(SA_RESETHAND));
}

void remove_handlers() {
  for (int signal_number : kNotedSignals) install(signal_number, SIG_DFL, 0);
  for (int signal_number : kQuitAndFatalSignals) install(signal_number, SIG_DFL, 0);
}

bool open_wake_pipe() {
  if (the_record.wake_read_fd >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  the_record.wake_read_fd = fds[0];
  the_record.wake_write_fd = fds[1];
  return true;
}

void drain_wake_pipe() {
  char buffer[64];
  while (::read(the_record.wake_read_fd, buffer, sizeof buffer) > 0) {
  }
}

// Whether a handler set `flag` since the last look; clears it.
bool take_flag(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

std::string push_flags_sequence(int flags) {
  return "\x1b[>" + std::to_string(flags) + "u";
}

termios raw_from(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Reads return at once with what is there: the front-end polls before it reads.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

Tty::~Tty() {
  leave();
}

bool Tty::save_and_make_raw(bool screen_modes, std::string& error) {
  // Checked before anything is written: the record belongs to the Tty that is entered.
  if (the_record.active) {
    error = "the terminal is already in use";
    return false;
  }
  termios saved{};
  if (::tcgetattr(input_fd_, &saved) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  if (!open_wake_pipe()) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  the_record.input_fd = input_fd_;
  the_record.output_fd = output_fd_;
  the_record.saved = saved;
  the_record.screen_modes = screen_modes ? 1 : 0;
  the_record.flags_pushed = 0;
  the_record.title_pushed = 0;
  the_record.stop = 0;
  the_record.continued = 0;
  the_record.resized = 0;
  const termios raw = raw_from(saved);
  if (::tcsetattr(input_fd_, TCSANOW, &raw) != 0) {
    error = std::string("cannot change the terminal settings: ") + std::strerror(errno);
    return false;
  }
  the_record.active = 1;
  entered_ = true;
  install_handlers();
  EndingSignals::set_wake_fd(the_record.wake_write_fd);
  EndingSignals::set_at_once_hook(EndingSignals::Hook::kScreen, &restore_from_handler, nullptr);
  return true;
}

std::string Tty::set_sequence(bool entering) const {
  std::string sequence;
  for (const TerminalMode& mode : kModes) {
    switch (mode.kind) {
      case TerminalMode::Kind::kScreen:
        sequence += mode.set;
        break;
      case TerminalMode::Kind::kOnce:
        if (entering) sequence += mode.set;
        break;
      case TerminalMode::Kind::kMouse:
        if (mouse_) sequence += mode.set;
        break;
      case TerminalMode::Kind::kKeyboardFlags:
        if (entering && keyboard_flags_ != 0) sequence += push_flags_sequence(keyboard_flags_);
        break;
      case TerminalMode::Kind::kTitle:
        if (entering && !title_.empty()) sequence += title_sequence();
        break;
    }
  }
  return sequence;
}

std::string Tty::title_sequence() const {
  return "\x1b[22;0t\x1b]2;" + title_ + "\x1b\\";
}

void Tty::set_title(std::string title) {
  if (!entered_ || !screen_modes_ || !title_.empty()) return;
  title_ = std::move(title);
  the_record.title_pushed = 1;
  write_all(title_sequence());
}

bool Tty::enter(bool mouse, std::string& error) {
  if (!save_and_make_raw(true, error)) return false;
  mouse_ = mouse;
  screen_modes_ = true;
  write_all(set_sequence(true));
  return true;
}

bool Tty::enter_raw(std::string& error) {
  if (!save_and_make_raw(false, error)) return false;
  screen_modes_ = false;
  return true;
}

void Tty::push_keyboard_flags(int flags) {
  if (!entered_ || !screen_modes_ || keyboard_flags_ != 0) return;
  keyboard_flags_ = flags;
  the_record.flags_pushed = 1;
  write_all(push_flags_sequence(flags));
}

void Tty::leave() {
  if (!entered_) return;
  entered_ = false;
  EndingSignals::set_at_once_hook(EndingSignals::Hook::kScreen, nullptr, nullptr);
  remove_handlers();
  restore_from_record();
  keyboard_flags_ = 0;
  the_record.flags_pushed = 0;
  title_.clear();
  the_record.title_pushed = 0;
}

void Tty::suspend() {
  if (!entered_) return;
  restore_from_record();
  // Stop as the default SIGTSTP action would; execution goes on here once continued.
  install(SIGTSTP, SIG_DFL, 0);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
  ::kill(0, SIGTSTP);
  install(SIGTSTP, on_noted_signal, 0);
  // Take the terminal again; the settings may have changed while we were stopped.
  termios saved{};
  if (::tcgetattr(input_fd_, &saved) == 0) the_record.saved = saved;
  const termios raw = raw_from(the_record.saved);
  ::tcsetattr(input_fd_, TCSANOW, &raw);
  the_record.active = 1;
  if (screen_modes_) write_all(set_sequence(true));
  the_record.stop = 0;
}

void Tty::reassert() {
  if (!entered_) return;
  const termios raw = raw_from(the_record.saved);
  ::tcsetattr(input_fd_, TCSANOW, &raw);
  // Not the alternate screen again: entering it twice would lose nothing, but some
  // terminals clear it; the redraw that follows paints everything anyway.
  if (screen_modes_) write_all(set_sequence(false));
}

bool Tty::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{output_fd_, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      gone_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Tty::read_available() {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < 65536) {
    pollfd in{input_fd_, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) break;
    if ((in.revents & POLLIN) == 0) {
      if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
      break;
    }
    const ssize_t count = ::read(input_fd_, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
      gone_ = true;  // end of input or a hung-up terminal: nobody is there any more
      break;
    }
    if (count < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

void Tty::wait_for_input(double timeout_s, int also_fd) {
  if (!(timeout_s > 0)) return;
  // The wake pipe, when there is none, and a missing extra descriptor are both -1, which
  // poll() skips.
  pollfd fds[3] = {
      {input_fd_, POLLIN, 0}, {the_record.wake_read_fd, POLLIN, 0}, {also_fd, POLLIN, 0}};
  const nfds_t count = 3;
  timespec timeout{};
  if (std::isfinite(timeout_s) && timeout_s < 3600) {
    timeout.tv_sec = static_cast<time_t>(timeout_s);
    timeout.tv_nsec = static_cast<long>((timeout_s - static_cast<double>(timeout.tv_sec)) * 1e9);
  } else {
    timeout.tv_sec = 3600;
  }
  ::ppoll(fds, count, &timeout, nullptr);
  if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
}

Tty::Signals Tty::take_signals() {
  Signals signals;
  const EndingSignals::Noted noted = EndingSignals::take();
  signals.interrupted = noted.interrupted;
  signals.stop = take_flag(the_record.stop);
  signals.continued = take_flag(the_record.continued);
  signals.resized = take_flag(the_record.resized);
  signals.ending = noted.ending;
  return signals;
}

Tty::Size Tty::size() const {
  winsize size{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return Size{};
  }
  return Size{size.ws_row, size.ws_col};
}

}  // namespace kavra::terminal
