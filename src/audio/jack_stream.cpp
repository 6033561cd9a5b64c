// KAVRA's sound on the JACK client it shares with MIDI: one mono float output port
// "audio_out" fed from the tone generator in the client's cycle, at the server's period and
// rate. Debian's SDL2 is built without SDL's jack driver, so SDL_AUDIODRIVER=jack opens this
// instead.

#include <jack/jack.h>

#include <memory>
#include <string>

#include "audio/rate_converter.h"
#include "audio/sound_stream.h"
#include "jack/jack_client.h"
#include "realtime/wake_fd.h"

namespace kavra {

namespace {

constexpr char kPortName[] = "audio_out";
// A mono organ goes to the first pair of playback ports, so it sounds on both sides.
constexpr int kMostPlaybackPorts = 2;

class JackStream : public SoundStream, private JackCycle {
 public:
  explicit JackStream(SampleSource& source) : source_(source) {}
  ~JackStream() override {
    if (client_ == nullptr) return;
    client_->set_notice_fd(JackClient::Part::kSound, -1);
    client_->run(JackClient::Part::kSound, nullptr);
    if (port_ != nullptr && !client_->lost()) {
      const auto lock = client_->requests();
      jack_port_unregister(client_->handle(), port_);
    }
  }
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  bool lost() const override { return client_->lost(); }
  int change_notice_fd() const override { return notice_.fd(); }

  SoundFacts facts() const override {
    SoundFacts facts;
    facts.driver = "jack";
    facts.device = device_;
    facts.sample_rate_hz = static_cast<int>(rate_hz_);
    facts.buffer_frames = static_cast<int>(client_->period_frames());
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

  bool open(JackConnection& jack, std::string& why) {
    std::string jack_why;
    client_ = jack.client(jack_why);
    if (client_ == nullptr) {
      why = "no sound: " + jack_why + " (SDL_AUDIODRIVER=jack; KAVRA starts none)";
      return false;
    }
    rate_hz_ = client_->sample_rate_hz();
    converter_ = std::make_unique<RateConverter>(
        static_cast<int>(rate_hz_),
        [this](std::int16_t* out, std::size_t frames) { source_.render(out, frames); });
    if (!converter_->ready()) {
      why = "no sound: the JACK server runs at " + std::to_string(rate_hz_) + " Hz and " +
            converter_->why();
      return false;
    }
    const auto lock = client_->requests();
    port_ = jack_port_register(client_->handle(), kPortName, JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsOutput, 0);
    if (port_ == nullptr) {
      why = "no sound: JACK refused the port " + client_->name() + ":" + kPortName;
      return false;
    }
    source_.late.restart();
    source_.stall.restart();
    client_->set_notice_fd(JackClient::Part::kSound, notice_.fd());
    client_->run(JackClient::Part::kSound, this);
    connect_to_playback();
    return true;
  }

 private:
  // Connects the port to the first physical playback ports and names what it reached.
  // Under the client's requests lock.
  void connect_to_playback() {
    jack_client_t* client = client_->handle();
    const std::string ours = jack_port_name(port_);
    const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    std::string reached;
    for (int i = 0; playback != nullptr && playback[i] != nullptr && i < kMostPlaybackPorts; ++i) {
      if (jack_connect(client, ours.c_str(), playback[i]) != 0) continue;
      reached += (reached.empty() ? "" : ", ") + std::string(playback[i]);
    }
    if (playback != nullptr) jack_free(playback);
    device_ = reached.empty() ? ours + ", not connected (the server has no playback ports)"
                              : ours + " to " + reached;
  }

  void process(jack_nframes_t frames) override {
    auto* out = static_cast<float*>(jack_port_get_buffer(port_, frames));
    source_.note_callback(frames, static_cast<int>(rate_hz_));
    converter_->convert(out, frames);
  }

  SampleSource& source_;
  std::shared_ptr<JackClient> client_;
  WakeFd notice_;  // raised by the client when the server goes away
  jack_port_t* port_ = nullptr;
  jack_nframes_t rate_hz_ = 0;
  std::unique_ptr<RateConverter> converter_;
  std::string device_;
};

}  // namespace

std::unique_ptr<SoundStream> open_jack_stream(SampleSource& source, JackConnection& jack,
                                              std::string& why) {
  auto stream = std::make_unique<JackStream>(source);
  if (!stream->open(jack, why)) return nullptr;
  return stream;
}

}  // namespace kavra
