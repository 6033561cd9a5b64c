/*
 * Signal handlers note what arrives in one file-scope record and wake the host, which collects the
 * notes through take() in ordinary code. A first SIGTERM or SIGHUP is only noted; a later one may
 * run the hooks and end the process, depending on the times and flags in the record. The first
 * holder clears the notes and installs the handlers, and the last puts the default actions back.
 */
#include "frontend/ending_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace kavra {
namespace {

using HookFunction = void (*)(void*);

struct AtOnceHook {
  std::atomic<HookFunction> hook{nullptr};
  std::atomic<void*> context{nullptr};
};

// What the handlers share with the holders. Only the handlers and the static members
// below touch it.
struct EndingRecord {
  int holders = 0;  // not touched by the handlers
  volatile sig_atomic_t interrupted = 0;
  volatile sig_atomic_t ending = 0;  // the first SIGTERM or SIGHUP, until taken
  volatile sig_atomic_t noted = 0;   // one came since the handlers went in
  volatile sig_atomic_t taken = 0;   // the host has taken it
  std::atomic<std::int64_t> noted_ns{0};
  std::atomic<std::int64_t> leaving_ns{-1};  // when play began to be left, or -1
  std::atomic<int> wake_fd{-1};
  AtOnceHook hooks[2];
};

// A handler that interrupted a lock-based atomic operation could wait forever on the lock its own
// thread holds.
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<HookFunction>::is_always_lock_free);

EndingRecord the_record;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Async-signal-safe.
std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

std::int64_t nanoseconds(double seconds) {
  return static_cast<std::int64_t>(seconds * static_cast<double>(kNanosecondsPerSecond));
}

void wake() {
  const int fd = the_record.wake_fd.load();
  if (fd < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Whether a second request, at `now_ns`, is to end the process at once (see the header).
bool ends_at_once(std::int64_t now_ns) {
  // Tested before `taken`, which would otherwise end the process during a normal exit. If leaving
  // began at 10 s, a request at 12 s waits and one at 15 s ends the process.
  const std::int64_t leaving_ns = the_record.leaving_ns.load();
  if (leaving_ns >= 0) return now_ns - leaving_ns >= nanoseconds(EndingSignals::kStuckLeaving_s);
  if (the_record.taken) return true;
  return now_ns - the_record.noted_ns.load() >= nanoseconds(EndingSignals::kSameRequest_s);
}

void on_signal(int signal_number) {
  // The interrupted code may be about to read errno, which the write in wake() can change.
  const int saved_errno = errno;
  if (signal_number == SIGINT) {
    the_record.interrupted = 1;
  } else if (the_record.noted == 0) {
    the_record.noted_ns.store(monotonic_ns());
    the_record.ending = signal_number;
    // Set last, so a handler that sees it also finds the time in noted_ns.
    the_record.noted = 1;
  } else if (ends_at_once(monotonic_ns())) {
    EndingSignals::run_at_once_hooks();
    // The signal is blocked inside its own handler, so the raise stays pending and meets the
    // default action on return.
    install(signal_number, SIG_DFL);
    ::raise(signal_number);  // taken once this handler returns
  }
  wake();
  errno = saved_errno;
}

}  // namespace

EndingSignals::EndingSignals() {
  if (the_record.holders++ > 0) return;
  the_record.interrupted = 0;
  the_record.ending = 0;
  the_record.noted = 0;
  the_record.taken = 0;
  the_record.leaving_ns.store(-1);
  for (const int signal_number : kHandled) install(signal_number, on_signal);
}

EndingSignals::~EndingSignals() {
  if (--the_record.holders > 0) return;
  for (const int signal_number : kHandled) install(signal_number, SIG_DFL);
}

EndingSignals::Noted EndingSignals::take() {
  Noted noted;
  if (the_record.interrupted != 0) {
    the_record.interrupted = 0;
    noted.interrupted = true;
  }
  noted.ending = the_record.ending;
  if (noted.ending != 0) {
    // `noted` stays set, so the next SIGTERM or SIGHUP still counts as a second one.
    the_record.ending = 0;
    the_record.taken = 1;
  }
  return noted;
}

int EndingSignals::take_signal_number() {
  const Noted noted = take();
  return noted.ending != 0 ? noted.ending : noted.interrupted ? SIGINT : 0;
}

void EndingSignals::set_wake_fd(int fd) {
  the_record.wake_fd.store(fd);
}

void EndingSignals::set_at_once_hook(Hook slot, void (*hook)(void*), void* context) {
  AtOnceHook& at = the_record.hooks[slot == Hook::kMidi ? 0 : 1];
  // Cleared first so that a signal arriving midway cannot run a hook with the other one's context.
  at.hook.store(nullptr);
  at.context.store(context);
  at.hook.store(hook);
}

void EndingSignals::run_at_once_hooks() {
  for (AtOnceHook& slot : the_record.hooks) {
    if (const HookFunction hook = slot.hook.load()) hook(slot.context.load());
  }
}

void EndingSignals::leaving() {
  std::int64_t none = -1;
  // Only the first call sets the time; later calls do not extend the wait.
  the_record.leaving_ns.compare_exchange_strong(none, monotonic_ns());
}

}  // namespace kavra
