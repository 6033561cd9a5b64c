// KAVRA's sound as a JACK client of its own: one mono float output port fed from the tone
// generator in JACK's process callback, at the server's period and rate. Debian's SDL2 is
// built without SDL's jack driver, so SDL_AUDIODRIVER=jack opens this instead.

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "audio/rate_converter.h"
#include "audio/sound_stream.h"

namespace kavra {

namespace {

constexpr char kClientName[] = "KAVRA";
constexpr char kPortName[] = "audio_out";
// A mono organ goes to the first pair of playback ports, so it sounds on both sides.
constexpr int kMostPlaybackPorts = 2;

class JackStream : public SoundStream {
 public:
  explicit JackStream(SampleSource& source) : source_(source) {}
  ~JackStream() override {
    if (client_ == nullptr) return;
    // Deactivating waits for a running process callback to return.
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  bool lost() const override { return lost_.load(std::memory_order_acquire); }

  SoundFacts facts() const override {
    SoundFacts facts;
    facts.driver = "jack";
    facts.device = device_;
    facts.sample_rate_hz = static_cast<int>(rate_hz_);
    facts.buffer_frames = static_cast<int>(period_frames_.load(std::memory_order_relaxed));
    // The period is the server's own; nothing was asked of it.
    facts.requested_frames = facts.buffer_frames;
    if (!lost()) {
      jack_latency_range_t range{};
      jack_port_get_latency_range(port_, JackPlaybackLatency, &range);
      ServerLatency latency;
      latency.buffer_name = "period";
      latency.buffer_ms = 1000.0 * facts.buffer_frames / rate_hz_;
      latency.device_name = "port latency";
      latency.device_ms = 1000.0 * range.max / rate_hz_;
      facts.latency = latency;
    }
    return facts;
  }

  bool open(std::string& why) {
    // libjack prints every failed attempt to reach a server; the one line of why says it.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    client_ = jack_client_open(kClientName, JackNoStartServer, &status);
    if (client_ == nullptr) {
      why = "no sound: no JACK server answers (SDL_AUDIODRIVER=jack; KAVRA starts none)";
      return false;
    }
    rate_hz_ = jack_get_sample_rate(client_);
    period_frames_ = jack_get_buffer_size(client_);
    converter_ = std::make_unique<RateConverter>(
        static_cast<int>(rate_hz_),
        [this](std::int16_t* out, std::size_t frames) { source_.render(out, frames); });
    if (!converter_->ready()) {
      why = "no sound: the JACK server runs at " + std::to_string(rate_hz_) + " Hz and " +
            converter_->why();
      return false;
    }
    port_ = jack_port_register(client_, kPortName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (port_ == nullptr) {
      why = std::string("no sound: JACK refused the port ") + jack_get_client_name(client_) + ":" +
            kPortName;
      return false;
    }
    jack_set_process_callback(client_, &JackStream::process_callback, this);
    jack_set_buffer_size_callback(client_, &JackStream::period_changed, this);
    jack_on_info_shutdown(client_, &JackStream::server_gone, this);
    source_.late.restart();
    source_.stall.restart();
    if (jack_activate(client_) != 0) {
      why = "no sound: the JACK server did not start the client " +
            std::string(jack_get_client_name(client_));
      return false;
    }
    connect_to_playback();
    return true;
  }

 private:
  // Connects the port to the first physical playback ports and names what it reached.
  void connect_to_playback() {
    const std::string ours = jack_port_name(port_);
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    std::string reached;
    for (int i = 0; playback != nullptr && playback[i] != nullptr && i < kMostPlaybackPorts; ++i) {
      if (jack_connect(client_, ours.c_str(), playback[i]) != 0) continue;
      reached += (reached.empty() ? "" : ", ") + std::string(playback[i]);
    }
    if (playback != nullptr) jack_free(playback);
    device_ = reached.empty() ? ours + ", not connected (the server has no playback ports)"
                              : ours + " to " + reached;
  }

  static int process_callback(jack_nframes_t frames, void* self) {
    static_cast<JackStream*>(self)->process(frames);
    return 0;
  }

  void process(jack_nframes_t frames) {
    auto* out = static_cast<float*>(jack_port_get_buffer(port_, frames));
    source_.note_callback(frames, static_cast<int>(rate_hz_));
    converter_->convert(out, frames);
  }

  static int period_changed(jack_nframes_t frames, void* self) {
    static_cast<JackStream*>(self)->period_frames_.store(frames, std::memory_order_relaxed);
    return 0;
  }

  static void server_gone(jack_status_t, const char*, void* self) {
    static_cast<JackStream*>(self)->lost_.store(true, std::memory_order_release);
  }

  SampleSource& source_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_nframes_t rate_hz_ = 0;
  std::atomic<jack_nframes_t> period_frames_{0};
  std::unique_ptr<RateConverter> converter_;
  std::string device_;
  std::atomic<bool> lost_{false};
};

}  // namespace

std::unique_ptr<SoundStream> open_jack_stream(SampleSource& source, std::string& why) {
  auto stream = std::make_unique<JackStream>(source);
  if (!stream->open(why)) return nullptr;
  return stream;
}

}  // namespace kavra
