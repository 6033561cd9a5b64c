#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/device_watcher.h"
#include "audio/latency_request.h"
#include "audio/sound_card_settings.h"
#include "audio/sound_drivers.h"
#include "audio/sound_facts.h"
#include "audio/sound_stream.h"
#include "jack/jack_client.h"
#include "platform/speaker.h"

namespace kavra {

// The sound card: an SDL2 audio device (48000 Hz, mono, signed 16-bit, no changes
// allowed, the settings' frames a buffer, 256 by default) whose callback pulls samples
// from the speaker. SDL_AUDIODRIVER and the other SDL settings apply as SDL
// documents them; the sound servers are asked for the same buffer (see latency_request.h).
// SDL_AUDIODRIVER=jack opens KAVRA's own JACK client instead (SDL has no jack driver here),
// at the server's period and rate; the drivers' differences are rows of sound_drivers.h.
// Without a device the organ plays silently; mute_reason() says why. When the device goes away
// during play, the organ plays on silently and the default device is opened again as soon
// as the server or device is back.
class SoundCard {
 public:
  // Opens the device as `settings` ask and starts it pulling from `speaker`; every buffer it
  // is fed is also handed to `tap` when there is one (--wav), on the callback's thread.
  // Through JACK, the port goes on `jack`'s client, which MIDI may share; without one, on
  // a client of its own. Never throws.
  explicit SoundCard(Speaker& speaker, const SoundCardSettings& settings = {},
                     SampleSink* tap = nullptr, std::shared_ptr<JackConnection> jack = nullptr);
  // Stops and closes the device; the callback has returned when this returns.
  ~SoundCard();
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  // True while the device takes samples; false when it never opened or is away now.
  bool playing() const;
  // Whether this keeps the speaker's sample clock: a device opened (after a loss,
  // its watcher keeps the time until the device is back). False when none opened.
  bool keeps_clock() const { return watcher_.running(); }
  // Why there is no sound (empty while playing), for one line on standard error at exit.
  std::string mute_reason() const;
  // Frames per device buffer actually in use (0 without a device).
  int buffer_frames() const;
  // What sound was got, without asking the server anything.
  SoundFacts facts() const;
  // The same with the latency the server reports for the stream, where it reports one
  // (asks PulseAudio or PipeWire; may take up to two seconds on a busy machine).
  SoundFacts facts_with_server_latency() const;
  // Lets the device play on until it has taken two more buffers (half a second at most), so
  // a stop just asked for is heard with its ramp before the device closes. Returns at once
  // when the device is not playing.
  void play_out() const;

 private:
  // Watches the open stream; after a loss, opens the device again once it is back.
  // Takes the facts of the stream just opened and starts the watcher.
  void start_watching(const LatencyRequests& requests);
  // One turn of the watcher, under mutex_.
  DeviceWatcher::NextLook watch(std::unique_lock<std::mutex>& lock);
  void open_again();
  // Opens a stream through the driver's way of opening; null with `why` set.
  std::unique_ptr<SoundStream> open_stream(std::string& why);

  SampleSource source_;
  int requested_frames_ = 0;
  std::string driver_name_;              // the driver SDL initialised, or "jack"
  const SoundDriver* driver_ = nullptr;  // its row, while there is a stream to watch
  std::shared_ptr<JackConnection> jack_;
  bool sdl_audio_ = false;  // SDL's audio subsystem is ours to quit
  mutable std::mutex mutex_;
  std::unique_ptr<SoundStream> stream_;  // guarded by mutex_
  SoundFacts facts_;                     // guarded by mutex_: the last stream's, and history
  std::atomic<bool> playing_{false};
  // The watcher's, guarded by mutex_: where a device last left the speaker's sample clock
  // (the time of its last callback and the frame it had pulled to; at first, the stream's
  // opening), and when to try a device that went away again.
  std::chrono::steady_clock::time_point pulled_at_;
  std::uint64_t pulled_frame_ = 0;
  int pulled_buffer_frames_ = 0;
  bool ever_pulled_ = false;
  DeviceWatcher::ReopenTimer reopen_;
  DeviceWatcher watcher_;
};

}  // namespace kavra
