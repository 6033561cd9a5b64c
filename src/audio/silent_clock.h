#pragma once

#include <atomic>
#include <thread>

#include "platform/sample_sink.h"
#include "platform/speaker.h"

namespace kavra {

// The speaker's sample clock without a sound card (--no-sound, or a card that did
// not open): a thread that advances it in step with the steady clock, every millisecond, so
// notes still start and end on time and the speaker's listeners hear of them. With a `tap`
// (which must outlive this) the samples are rendered for it, so a recording holds them.
class SilentClock {
 public:
  explicit SilentClock(Speaker& tones, SampleSink* tap = nullptr);
  // Stops the thread; the speaker is not advanced after this returns.
  ~SilentClock();
  SilentClock(const SilentClock&) = delete;
  SilentClock& operator=(const SilentClock&) = delete;

 private:
  Speaker& tones_;
  SampleSink* tap_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kavra
