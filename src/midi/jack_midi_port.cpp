// The MIDI port pair on JACK: one client "KAVRA" with MIDI ports "out" and "in". The
// process callback, on JACK's real-time thread, writes what the speaker played since the
// last cycle into "out" and hands what came in on "in" to the front-end; between the
// threads there are only lock-free rings and an eventfd.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "midi/midi_out_drain.h"
#include "midi/midi_port.h"
#include "midi/midi_ring.h"
#include "midi/wake_fd.h"
#include "platform/unheard_samples.h"
#include "realtime/realtime_scheduling.h"

namespace kavra {
namespace {

constexpr char kClientName[] = "KAVRA";

// Sleeps a little; async-signal-safe.
void nap(long nanoseconds) {
  timespec pause{0, nanoseconds};
  ::nanosleep(&pause, nullptr);
}

class JackMidiPort : public MidiPort {
 public:
  JackMidiPort() = default;
  ~JackMidiPort() override {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  JackMidiPort(const JackMidiPort&) = delete;
  JackMidiPort& operator=(const JackMidiPort&) = delete;

  bool open(std::string& error) {
    // libjack prints every failed attempt to reach a server; the one-line error says it.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    client_ = jack_client_open(
        kClientName, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (client_ == nullptr) {
      if ((status & JackNameNotUnique) != 0) {
        error = "a JACK client named KAVRA is already running";
      } else {
        error = "no JACK server answers";
      }
      return false;
    }
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (out_ == nullptr || in_ == nullptr) {
      error = "JACK refused the MIDI ports KAVRA:out and KAVRA:in";
      return false;
    }
    sample_rate_hz_ = jack_get_sample_rate(client_);
    jack_set_process_callback(client_, &JackMidiPort::process_callback, this);
    if (jack_activate(client_) != 0) {
      error = "the JACK client KAVRA could not be activated";
      return false;
    }
    // A server run without real-time scheduling (jackd -r) leaves its clients' threads to
    // the ordinary scheduler, where a busy machine can hold this one past its cycle's end
    // and the cycle's MIDI is lost. Where the system permits, the process thread takes
    // real-time scheduling itself; refused, it runs as before.
    if (jack_is_realtime(client_) == 0) {
      jack_acquire_real_time_scheduling(jack_client_thread_id(client_), kMidiCyclePriority);
    }
    return true;
  }

  void send(const MidiMessage& message, std::uint64_t) override { out_ring_.push(message); }

  void send_from_signal_handler(const MidiMessage& message) override {
    out_ring_.push(message, 100000);
  }

  void flush(double timeout_s) override {
    // Everything queued is written once the ring is empty and the cycle that emptied it has
    // ended; two more cycles make sure of the second.
    const auto naps = static_cast<long>(timeout_s * 1e4);
    long waited = 0;
    while (!out_ring_.empty() && waited++ < naps) nap(100'000);
    const std::uint64_t cycle = cycles_.load(std::memory_order_acquire);
    while (cycles_.load(std::memory_order_acquire) < cycle + 2 && waited++ < naps) nap(100'000);
  }

  void take_input(std::vector<MidiMessage>& messages) override {
    wake_.clear();
    MidiMessage message;
    while (in_ring_.pop(message)) messages.push_back(message);
  }

  int input_ready_fd() const override { return wake_.fd(); }

  bool connect(const std::string& name, std::string& error) override {
    jack_port_t* other = jack_port_by_name(client_, name.c_str());
    if (other == nullptr) {
      error = "there is no JACK port named '" + name + "' (jack_lsp lists them)";
      return false;
    }
    if (std::string(jack_port_type(other)) != JACK_DEFAULT_MIDI_TYPE) {
      error = "the JACK port '" + name + "' does not carry MIDI";
      return false;
    }
    const bool takes = (jack_port_flags(other) & JackPortIsInput) != 0;
    const int result = takes ? jack_connect(client_, jack_port_name(out_), name.c_str())
                             : jack_connect(client_, name.c_str(), jack_port_name(in_));
    if (result != 0 && result != EEXIST) {
      error = "JACK could not connect '" + name + "'";
      return false;
    }
    return true;
  }

  bool drive_sample_clock(Speaker* tones, SampleSink* tap) override {
    // The tap is read by the cycle only with a generator, which is stored after it.
    tap_.store(tap, std::memory_order_release);
    tones_.store(tones, std::memory_order_release);
    // The cycle running now may still hold the old generator; one more and it is let go.
    if (tones == nullptr) flush(0.1);
    return true;
  }

 private:
  static int process_callback(jack_nframes_t frames, void* self) {
    static_cast<JackMidiPort*>(self)->process(frames);
    return 0;
  }

  void process(jack_nframes_t frames) {
    if (Speaker* tones = tones_.load(std::memory_order_acquire)) {
      // The speaker's 48 kHz clock, kept in step with the server's rate without drift.
      clock_remainder_ += static_cast<std::uint64_t>(frames) * Speaker::kSampleRate_hz;
      const std::uint64_t ours = clock_remainder_ / sample_rate_hz_;
      clock_remainder_ %= sample_rate_hz_;
      run_unheard(*tones, tap_.load(std::memory_order_acquire), static_cast<std::size_t>(ours));
    }
    void* out_buffer = jack_port_get_buffer(out_, frames);
    jack_midi_clear_buffer(out_buffer);
    drain_into(out_ring_, [out_buffer](const MidiMessage& message) {
      return jack_midi_event_write(out_buffer, 0, message.bytes.data(), message.size) == 0;
    });
    void* in_buffer = jack_port_get_buffer(in_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in_buffer);
    bool arrived = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, in_buffer, i) != 0) continue;
      const MidiMessage in = midi_message_from_bytes(event.buffer, event.size);
      if (in.size > 0 && in_ring_.push(in)) arrived = true;
    }
    if (arrived) wake_.raise();
    cycles_.fetch_add(1, std::memory_order_acq_rel);
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::uint64_t sample_rate_hz_ = 48000;
  std::uint64_t clock_remainder_ = 0;
  std::atomic<Speaker*> tones_{nullptr};
  std::atomic<SampleSink*> tap_{nullptr};
  std::atomic<std::uint64_t> cycles_{0};
  MidiRing out_ring_;
  MidiRing in_ring_;
  WakeFd wake_;
};

}  // namespace

std::unique_ptr<MidiPort> open_jack_midi_port(std::string& error) {
  auto port = std::make_unique<JackMidiPort>();
  if (!port->open(error)) return nullptr;
  return port;
}

}  // namespace kavra
