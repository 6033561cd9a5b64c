#pragma once

#include <atomic>
#include <thread>

#include "platform/sample_sink.h"
#include "platform/tone_generator.h"

namespace kavra {

// The tone generator's sample clock without a sound card (--no-sound, or a card that did
// not open): a thread that advances it in step with the steady clock, every millisecond, so
// notes still start and end on time and the speaker's listeners hear of them. With a `tap`
// (which must outlive this) the samples are rendered for it, so a recording holds them.
class SilentClock {
 public:
  explicit SilentClock(ToneGenerator& tones, SampleSink* tap = nullptr);
  // Stops the thread; the generator is not advanced after this returns.
  ~SilentClock();
  SilentClock(const SilentClock&) = delete;
  SilentClock& operator=(const SilentClock&) = delete;

 private:
  ToneGenerator& tones_;
  SampleSink* tap_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kavra
