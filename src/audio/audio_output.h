#pragma once

#include <memory>
#include <string>

#include "platform/sample_sink.h"
#include "platform/tone_generator.h"

namespace kavra {

// The sound card: an SDL2 audio device (48000 Hz, mono, signed 16-bit, no changes
// allowed, KAVRA_AUDIO_FRAMES frames a buffer, 256 by default) whose callback pulls samples
// from the tone generator. SDL_AUDIODRIVER and the other SDL settings apply as SDL
// documents them. Without a device the organ plays silently; problem() says why.
class AudioOutput {
 public:
  // Opens the device and starts it pulling from `tones`; every buffer it is fed is also
  // handed to `tap` when there is one (--wav), on the callback's thread. Never throws.
  explicit AudioOutput(ToneGenerator& tones, SampleSink* tap = nullptr);
  // Stops and closes the device; the callback has returned when this returns.
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // True while the device takes samples; false when it never opened or went away since.
  bool playing() const;
  // Why there is no sound (empty while playing), for one line on standard error at exit.
  std::string problem() const;
  // Frames per device buffer actually in use.
  int buffer_frames() const;
  // Lets the device play on until it has taken two more buffers (half a second at most), so
  // a stop just asked for is heard with its ramp before the device closes. Returns at once
  // when the device is not playing.
  void play_out() const;

  // What the device's callback reads (defined with it).
  struct Feed;

 private:
  struct Device;
  std::unique_ptr<Feed> feed_;
  std::unique_ptr<Device> device_;
  std::string problem_;
};

}  // namespace kavra
