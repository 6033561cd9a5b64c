#include "audio/audio_output.h"

#include <SDL.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace kavra {

namespace {

constexpr int kDefaultBufferFrames = 256;
constexpr int kFewestBufferFrames = 32;
constexpr int kMostBufferFrames = 8192;
constexpr int kMostPlayOut_ms = 500;
constexpr int kPlayOutStep_ms = 5;

// Frames per device buffer: KAVRA_AUDIO_FRAMES when it holds a whole number in range,
// else the default.
int RequestedBufferFrames() {
  const char* text = std::getenv("KAVRA_AUDIO_FRAMES");
  if (text == nullptr) return kDefaultBufferFrames;
  const std::string_view view(text);
  int frames = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), frames);
  if (error != std::errc{} || end != view.data() + view.size()) return kDefaultBufferFrames;
  if (frames < kFewestBufferFrames || frames > kMostBufferFrames) return kDefaultBufferFrames;
  return frames;
}

}  // namespace

// What the callback reads: where the samples come from and who else gets them.
struct AudioOutput::Feed {
  ToneGenerator* tones = nullptr;
  SampleSink* tap = nullptr;
};

namespace {

// The device's callback: fills the buffer from the tone generator, and hands the tap a
// copy of exactly what the device was fed.
void SDLCALL FillBuffer(void* userdata, Uint8* stream, int length_bytes) {
  const auto* feed = static_cast<const AudioOutput::Feed*>(userdata);
  const auto frames = static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t);
  auto* samples = reinterpret_cast<std::int16_t*>(stream);
  feed->tones->render(samples, frames);
  if (feed->tap != nullptr) feed->tap->take_samples(samples, frames);
}

std::string NoSound() {
  return std::string("no sound: SDL could not open an audio device (") + SDL_GetError() + ")";
}

}  // namespace

struct AudioOutput::Device {
  SDL_AudioDeviceID id = 0;
  int buffer_frames = 0;
  const ToneGenerator* tones = nullptr;
};

AudioOutput::AudioOutput(ToneGenerator& tones, SampleSink* tap)
    : feed_(std::make_unique<Feed>(Feed{&tones, tap})) {
  // The audio subsystem alone, so a window front-end's own use of SDL is not disturbed.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem_ = NoSound();
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = ToneGenerator::kSampleRate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(RequestedBufferFrames());
  wanted.callback = FillBuffer;
  wanted.userdata = feed_.get();
  SDL_AudioSpec obtained{};
  // No allowed changes: SDL converts to whatever the hardware wants behind the callback.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    problem_ = NoSound();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  device_ = std::make_unique<Device>();
  device_->id = id;
  device_->buffer_frames = obtained.samples;
  device_->tones = &tones;
  SDL_PauseAudioDevice(id, 0);
}

AudioOutput::~AudioOutput() {
  if (!device_) return;
  // Closing waits for a running callback to return; a device that went away closes too.
  SDL_CloseAudioDevice(device_->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::playing() const {
  // SDL marks a device that was unplugged or failed as stopped, and keeps it open.
  return device_ != nullptr && SDL_GetAudioDeviceStatus(device_->id) != SDL_AUDIO_STOPPED;
}

std::string AudioOutput::problem() const {
  if (device_ != nullptr && !playing()) return "no sound: the audio device went away while playing";
  return problem_;
}

int AudioOutput::buffer_frames() const {
  return device_ ? device_->buffer_frames : 0;
}

void AudioOutput::play_out() const {
  if (!playing()) return;
  const ToneGenerator& tones = *device_->tones;
  const std::uint64_t until =
      tones.frames_rendered() + 2 * static_cast<std::uint64_t>(device_->buffer_frames);
  for (int waited_ms = 0; waited_ms < kMostPlayOut_ms && tones.frames_rendered() < until;
       waited_ms += kPlayOutStep_ms) {
    SDL_Delay(kPlayOutStep_ms);
  }
}

}  // namespace kavra
