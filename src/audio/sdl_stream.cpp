#include <SDL.h>

#include <chrono>

#include "audio/sound_stream.h"

namespace kavra {

namespace {

// A stream whose callbacks stopped this long ago is taken for lost: longer than any pause a
// live server makes (an idle PulseAudio null sink sleeps up to two seconds).
constexpr auto kLongestCallbackGap = std::chrono::seconds(3);

void SDLCALL fill_buffer(void* userdata, Uint8* stream, int length_bytes) {
  const auto frames = static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t);
  static_cast<SampleSource*>(userdata)->fill(reinterpret_cast<std::int16_t*>(stream), frames);
}

// The default output device's name as the driver gives it, or "default".
std::string default_device_name() {
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || name == nullptr) return "default";
  std::string copy = name;
  SDL_free(name);
  return copy;
}

class SdlStream : public SoundStream {
 public:
  SdlStream(SDL_AudioDeviceID id, SoundFacts facts, const CallbackStall& stall)
      : id_(id), facts_(std::move(facts)), stall_(stall) {}
  ~SdlStream() override {
    // Closing waits for a running callback to return; a device that went away closes too.
    SDL_CloseAudioDevice(id_);
  }
  // SDL marks a device that was unplugged or failed as stopped, and keeps it open; a
  // driver that does not (pipewire, when the server dies) just stops calling back.
  bool lost() const override {
    return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED ||
           stall_.stalled_at(CallbackStall::Clock::now(), kLongestCallbackGap);
  }
  SoundFacts facts() const override { return facts_; }

 private:
  SDL_AudioDeviceID id_;
  SoundFacts facts_;
  const CallbackStall& stall_;
};

}  // namespace

std::unique_ptr<SoundStream> open_sdl_stream(SampleSource& source, int buffer_frames,
                                             std::string& why) {
  SDL_AudioSpec wanted{};
  wanted.freq = Speaker::kSampleRate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(buffer_frames);
  wanted.callback = fill_buffer;
  wanted.userdata = &source;
  // Asked before the device opens: SDL's pulseaudio driver frees the default device's name
  // from its hotplug thread when the server tells of a change, which the new stream sets
  // off, while SDL_GetDefaultAudioInfo reads it unlocked.
  const std::string device = default_device_name();
  SDL_AudioSpec obtained{};
  // No allowed changes: SDL converts to whatever the hardware wants behind the callback.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    why = std::string("no sound: SDL could not open the sound card (") + SDL_GetError() + ")";
    return nullptr;
  }
  SoundFacts facts;
  const char* driver = SDL_GetCurrentAudioDriver();
  facts.driver = driver != nullptr ? driver : "unknown";
  facts.device = device;
  facts.sample_rate_hz = obtained.freq;
  facts.buffer_frames = obtained.samples;
  facts.requested_frames = buffer_frames;
  source.late.restart();
  source.stall.restart();
  SDL_PauseAudioDevice(id, 0);
  return std::make_unique<SdlStream>(id, std::move(facts), source.stall);
}

}  // namespace kavra
