#pragma once

#include <atomic>
#include <thread>

#include "platform/tone_generator.h"

namespace kavra {

// The tone generator's sample clock without a sound card (--no-sound): a thread that
// advances it in step with the steady clock, every millisecond, so notes still start and
// end on time and the speaker's listeners hear of them.
class SilentClock {
 public:
  explicit SilentClock(ToneGenerator& tones);
  // Stops the thread; the generator is not advanced after this returns.
  ~SilentClock();
  SilentClock(const SilentClock&) = delete;
  SilentClock& operator=(const SilentClock&) = delete;

 private:
  ToneGenerator& tones_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kavra
