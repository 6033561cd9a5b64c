/*
 * Renders the speaker's samples at the steady clock's pace by turning elapsed time into a frame
 * number and back. The thread's loop runs the speaker from run_to_ to the frame due, then sleeps
 * until the next change, tap period or notification. catch_up() raises asked_ and blocks until
 * run_to_ reaches it, while queue_changed() sets a flag and returns.
 */
#include "audio/silent_clock.h"

#include <algorithm>

#include "platform/unheard_samples.h"

namespace kavra {

SilentClock::SilentClock(Speaker& speaker, SampleSink* tap)
    : speaker_(speaker),
      tap_(tap),
      start_(Clock::now()),
      start_frame_(speaker.frames_rendered()),
      run_to_(start_frame_),
      asked_(start_frame_) {
  thread_ = std::thread([this] { run(); });
  speaker_.set_clock(this);
}

SilentClock::~SilentClock() {
  speaker_.set_clock(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// 10 ms after the start gives 10000 * 48000 / 1000000 = 480 frames; a time before the start counts
// as 0.
std::uint64_t SilentClock::frame_at(Clock::time_point time) const {
  const auto elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(time - start_);
  return start_frame_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed_us.count(), 0)) *
                            Speaker::kSampleRate_hz / 1'000'000;
}

// One frame lasts 20.83 us, so it is due at 21 us; at 20 us frame_at() would still give 0.
SilentClock::Clock::time_point SilentClock::time_of(std::uint64_t frame) const {
  // Rounded up, so the wake finds the frame due.
  const std::uint64_t us =
      ((frame - start_frame_) * 1'000'000 + Speaker::kSampleRate_hz - 1) / Speaker::kSampleRate_hz;
  return start_ + std::chrono::microseconds(us);
}

SilentClock::Clock::time_point SilentClock::next_wake(std::uint64_t done,
                                                      Clock::time_point now) const {
  Clock::time_point wake = Clock::time_point::max();
  if (const auto frames = speaker_.frames_to_next_change()) {
    // A change waiting to be told is told with the next frame.
    wake = time_of(done + std::max<std::uint64_t>(*frames, 1));
  }
  if (tap_ != nullptr) wake = std::min(wake, now + kTapPeriod);
  return wake;
}

void SilentClock::catch_up() {
  std::unique_lock lock(mutex_);
  const std::uint64_t due = frame_at(Clock::now());
  if (run_to_ >= due || stopping_) return;
  asked_ = std::max(asked_, due);
  wake_.notify_one();
  // The target is fixed on entry, so the wait does not chase the moving clock; the stop also ends
  // it.
  caught_up_.wait(lock, [&] { return run_to_ >= due || stopping_; });
}

void SilentClock::queue_changed() {
  {
    std::lock_guard lock(mutex_);
    changed_ = true;
  }
  wake_.notify_one();
}

void SilentClock::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // At rest, with no tap to feed, nothing needs the clock until the program asks.
    const bool needed = changed_ || asked_ > run_to_ || tap_ != nullptr ||
                        speaker_.frames_to_next_change().has_value();
    // Cleared before the render unlocks, so a change queued meanwhile sets it again and the wait
    // below returns at once.
    changed_ = false;
    const Clock::time_point now = Clock::now();
    const std::uint64_t due = std::max(frame_at(now), asked_);
    const std::uint64_t done = run_to_;
    // When not needed, run_to_ stays behind and the next run covers the gap: after 2 s at rest it
    // renders 96000 frames in one go.
    if (needed && due > done) {
      lock.unlock();
      run_unheard(speaker_, tap_, static_cast<std::size_t>(due - done));
      lock.lock();
      run_to_ = due;
      caught_up_.notify_all();
    }
    const Clock::time_point wake = next_wake(run_to_, now);
    wake_.wait_until(lock, wake, [&] { return stopping_ || changed_ || asked_ > run_to_; });
  }
  // Up to the stop, so the tap has every sample and the listener the last change.
  const std::uint64_t due = frame_at(Clock::now());
  if (due > run_to_) run_unheard(speaker_, tap_, static_cast<std::size_t>(due - run_to_));
  run_to_ = std::max(run_to_, due);
  caught_up_.notify_all();
}

}  // namespace kavra
