#pragma once

namespace kavra {

// What the sound card is asked for, from the run's settings (KAVRA_AUDIO_FRAMES,
// KAVRA_AUDIO_REALTIME).
struct SoundCardSettings {
  static constexpr int kDefaultBufferFrames = 256;
  static constexpr int kFewestBufferFrames = 32;
  static constexpr int kMostBufferFrames = 8192;

  // Frames per device buffer, from kFewestBufferFrames to kMostBufferFrames.
  int buffer_frames = kDefaultBufferFrames;
  // Whether the callback thread may ask for a realtime scheduling priority.
  bool realtime = true;
};

}  // namespace kavra
