// The audio worklet's half of the sound (worklet.js): the speaker's band-limited
// square voice, built as a WebAssembly module of its own for the audio thread. The main
// thread's speaker keeps the notes' time and tells each speaker change; the worklet
// makes the voice sound or release at the change's frame, as the generator's own voice
// would, and renders the samples.

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/band_limited_step.h"
#include "platform/square_voice.h"

namespace {

// The longest run of samples rendered in one call.
constexpr std::size_t kMostFrames = 4096;

struct Voice {
  kavra::BandLimitedStep steps;
  kavra::SquareVoice voice{steps};
  std::array<std::int16_t, kMostFrames> samples{};
  std::array<float, kMostFrames> output{};
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* voice_create() {
  return new Voice;
}

// A tone of timer divisor `divisor` (0 for the full count of 65536), or silence for -1,
// from the next sample on: what the speaker's voice does at a speaker change.
EMSCRIPTEN_KEEPALIVE void voice_change(void* voice, int divisor) {
  auto& v = *static_cast<Voice*>(voice);
  if (divisor < 0) {
    v.voice.release();
  } else {
    v.voice.sound(divisor == 0 ? 65536u : static_cast<std::uint32_t>(divisor));
  }
}

// Renders up to kMostFrames samples as floats in -1..1; returns where they are.
EMSCRIPTEN_KEEPALIVE float* voice_render(void* voice, int frames) {
  auto& v = *static_cast<Voice*>(voice);
  const auto count = static_cast<std::size_t>(frames) < kMostFrames
                         ? static_cast<std::size_t>(frames)
                         : kMostFrames;
  v.voice.render(v.samples.data(), count);
  for (std::size_t i = 0; i < count; ++i) v.output[i] = static_cast<float>(v.samples[i]) / 32768.0f;
  return v.output.data();
}

EMSCRIPTEN_KEEPALIVE int voice_silent(void* voice) {
  return static_cast<Voice*>(voice)->voice.silent() ? 1 : 0;
}

}  // extern "C"
