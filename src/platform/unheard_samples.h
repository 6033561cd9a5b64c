#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/sample_sink.h"
#include "platform/speaker.h"

namespace kavra {

// Runs `speaker`'s sample clock for `frames` with no sound card to hear it: the samples are
// rendered for `tap` when there is one, so a recording keeps its sound and its time; else
// the clock only advances. For whichever clock runs the speaker without a card.
inline void run_unheard(Speaker& speaker, SampleSink* tap, std::size_t frames) {
  if (tap == nullptr) {
    speaker.advance(frames);
    return;
  }
  tap->unheard_samples_follow(frames);
  std::int16_t block[512];
  while (frames > 0) {
    const std::size_t step = frames < std::size(block) ? frames : std::size(block);
    speaker.render(block, step);
    tap->take_samples(block, step);
    frames -= step;
  }
}

}  // namespace kavra
