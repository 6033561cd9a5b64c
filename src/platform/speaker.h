#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/hardware_rates.h"

namespace kavra {

// Told when the speaker starts, changes pitch or falls silent, with the position in the
// output stream (frames since the speaker began) at which the change is heard.
class SpeakerListener {
 public:
  virtual ~SpeakerListener() = default;
  // `divisor` is the timer divisor of the new tone, or nullopt for silence.
  virtual void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) = 0;
};

// A sample clock that sleeps while the speaker has nothing to change (the unheard clock):
// the program thread's calls on the speaker bring it up to the present first and tell it
// of each change after, so they see and change the queue as under a clock that never
// slept, and the clock wakes for a change at once.
class SampleClock {
 public:
  virtual ~SampleClock() = default;
  // Before a program-thread call reads or changes the queue: runs the clock up to now.
  virtual void catch_up() = 0;
  // After a program-thread call changed the queue (an entry queued, a stop).
  virtual void queue_changed() = 0;
};

// The PC speaker driven by timer channel 2, as a stream of samples. It consumes a queue of
// note entries on the sample clock: an entry of N counts lasts N * 2048 / 1193180 s of
// samples exactly, and the next entry follows without a gap. Tones are square waves at
// 1193180 / divisor Hz, band-limited, with a short ramp at start and stop so nothing
// clicks.
//
// The program thread queues and stops; whoever owns the sample clock (the sound card's
// callback, or the headless front-end on virtual time) calls render(). The two share a
// mutex that is held only for brief, bounded work.
class Speaker {
 public:
  static constexpr int kSampleRate_hz = kavra::kSampleRate_hz;  // the rate it renders at
  static constexpr std::size_t kQueueCapacity = 38;
  static constexpr int kTimerPeriodsPerCount = 2048;

  struct Entry {
    bool tone = true;           // false: a rest
    std::uint32_t counts = 0;   // player counts of 2048 timer periods
    std::uint16_t divisor = 0;  // timer divisor of a tone
  };

  Speaker();
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // --- Program thread ---

  // Appends an entry; false (and nothing queued) when kQueueCapacity entries wait.
  bool try_enqueue(const Entry& entry);
  // Silences the speaker at once (within its stop ramp) and empties the queue.
  void stop();
  // Tone entries queued and not yet started.
  std::size_t tones_waiting() const;
  // Counts left of the entry now sounding (0 when none sounds).
  std::uint32_t counts_remaining() const;
  // Entries held, the sounding one included.
  std::size_t entries_held() const;

  // --- Sample clock owner ---

  // Writes `frames` mono samples and advances the queue by as many sample periods.
  void render(std::int16_t* out, std::size_t frames);
  // Advances by `frames` sample periods without producing output.
  void advance(std::size_t frames);
  std::uint64_t frames_rendered() const;
  // Frames from frames_rendered() until the speaker next changes by itself (the sounding
  // entry ends); 0 while a change waits to be told to the listener; nullopt when nothing
  // changes until the program queues or stops.
  std::optional<std::uint64_t> frames_to_next_change() const;
  // The clock that runs this speaker and sleeps between its changes (not owned; null for
  // one that runs it all the time). From any thread: once this returns, no call on the
  // speaker uses the clock it replaced.
  void set_clock(SampleClock* clock);

  // The listener is called from the thread that renders. Not owned; may be null.
  void set_listener(SpeakerListener* listener);

 private:
  struct State;
  // Runs the sample clock for `frames` periods, writing samples when `out` is not null,
  // and tells the listener of the changes outside the lock.
  void run_clock(std::int16_t* out, std::size_t frames);

  // Tells the clock a program-thread call is about to look (catch_up) or has changed the
  // queue (queue_changed).
  void catch_up_clock() const;
  void tell_clock_of_change() const;

  mutable std::mutex mutex_;
  State* state_;
  mutable std::mutex clock_mutex_;  // held while the clock is told
  SampleClock* clock_ = nullptr;    // guarded by clock_mutex_
};

// Sets a speaker's listener for as long as it lives, however its scope is left.
class SpeakerListening {
 public:
  SpeakerListening(Speaker& speaker, SpeakerListener& listener) : speaker_(speaker) {
    speaker_.set_listener(&listener);
  }
  ~SpeakerListening() { speaker_.set_listener(nullptr); }
  SpeakerListening(const SpeakerListening&) = delete;
  SpeakerListening& operator=(const SpeakerListening&) = delete;

 private:
  Speaker& speaker_;
};

}  // namespace kavra
