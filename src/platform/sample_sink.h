#pragma once

#include <cstddef>
#include <cstdint>

namespace kavra {

// Takes a copy of the samples the speaker rendered for the sound card (or for the
// headless front-end's virtual sound card), in the order they are played. Called from the
// thread that renders: an implementation on the sound card's callback must not block.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // `count` mono 16-bit samples at the speaker's sample rate, following the last.
  virtual void take_samples(const std::int16_t* samples, std::size_t count) = 0;
  // The next `frames` samples are the speaker's clock run at once, with no card to hear it,
  // for the time up to now that they last (run_unheard); they follow in one or more
  // take_samples calls. A card's samples come without this.
  virtual void unheard_samples_follow(std::size_t /*frames*/) {}
};

}  // namespace kavra
