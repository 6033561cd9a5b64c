#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sample_sink.h"
#include "platform/speaker.h"

namespace kavra {

// The speaker's sample clock without a sound card (--no-sound, or a card that did not
// open): a thread that runs it in step with the steady clock, so notes still start and end
// on time and the speaker's listeners hear of them. It sleeps until the speaker's next
// change (the sounding entry's end), or without end while nothing sounds; the program
// thread's calls on the speaker run it up to the present first and wake it with each change
// (SampleClock), so what the program sees is as under a clock that never slept. With a
// `tap` (which must outlive this) the samples are rendered for it, so a recording holds
// them; it is then fed at least every kTapPeriod. All rendering is on this thread.
class SilentClock : private SampleClock {
 public:
  static constexpr auto kTapPeriod = std::chrono::milliseconds(50);

  explicit SilentClock(Speaker& speaker, SampleSink* tap = nullptr);
  // Runs the clock up to now and stops the thread; the speaker is not advanced after this
  // returns.
  ~SilentClock() override;
  SilentClock(const SilentClock&) = delete;
  SilentClock& operator=(const SilentClock&) = delete;

 private:
  using Clock = std::chrono::steady_clock;

  void catch_up() override;
  void queue_changed() override;
  void run();
  // The speaker's frame due at `time`, and the time at which `frame` is due.
  std::uint64_t frame_at(Clock::time_point time) const;
  Clock::time_point time_of(std::uint64_t frame) const;
  // When the thread must run the clock next, the speaker run up to `done`.
  Clock::time_point next_wake(std::uint64_t done, Clock::time_point now) const;

  Speaker& speaker_;
  SampleSink* tap_;
  const Clock::time_point start_;
  const std::uint64_t start_frame_;
  std::mutex mutex_;
  std::condition_variable wake_;       // the thread: a change, a catch-up asked, the stop
  std::condition_variable caught_up_;  // the program thread: the clock has run to `asked_`
  std::uint64_t run_to_ = 0;           // guarded by mutex_: the frame the clock has run to
  std::uint64_t asked_ = 0;            // guarded by mutex_: the frame a catch-up waits for
  bool changed_ = false;               // guarded by mutex_: the queue changed since the run
  bool stopping_ = false;              // guarded by mutex_
  std::thread thread_;
};

}  // namespace kavra
