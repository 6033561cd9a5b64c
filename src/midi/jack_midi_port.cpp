// The MIDI port pair on JACK: ports "out" and "in" on the client KAVRA, which the sound
// shares when it goes through JACK too. The client's cycle, on JACK's real-time thread,
// writes what the speaker played since the last cycle into "out" and hands what came in on
// "in" to the front-end; between the threads there are only lock-free rings and an eventfd.
// A watcher thread, woken by the client's notices (the server gone, a port registered),
// hands the sample clock it drove to the unheard clock while the server is away, tries the
// server again meanwhile, and once it is back makes the ports and their connections again.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "audio/device_watcher.h"
#include "audio/silent_clock.h"
#include "jack/jack_client.h"
#include "midi/midi_input_queue.h"
#include "midi/midi_out_drain.h"
#include "midi/midi_port.h"
#include "midi/midi_ring.h"
#include "platform/unheard_samples.h"
#include "realtime/realtime_scheduling.h"
#include "realtime/wake_fd.h"

namespace kavra {
namespace {

constexpr char kClientName[] = "KAVRA";

// Sleeps a little; async-signal-safe.
void nap(long nanoseconds) {
  timespec pause{0, nanoseconds};
  ::nanosleep(&pause, nullptr);
}

class JackMidiPort : public MidiPort, private JackCycle {
 public:
  explicit JackMidiPort(std::shared_ptr<JackConnection> jack) : jack_(std::move(jack)) {}
  ~JackMidiPort() override {
    watcher_.stop();
    const std::lock_guard lock(mutex_);
    away_clock_.reset();
    leave_client();
  }
  JackMidiPort(const JackMidiPort&) = delete;
  JackMidiPort& operator=(const JackMidiPort&) = delete;

  bool open(std::string& error) {
    const std::lock_guard lock(mutex_);
    std::string why;
    std::shared_ptr<JackClient> client = jack_->client(why);
    if (client == nullptr) {
      error = why;
      return false;
    }
    if (client->name() != kClientName) {
      error = "a JACK client named KAVRA is already running";
      return false;
    }
    if (!join(std::move(client))) {
      error = "JACK refused the MIDI ports KAVRA:out and KAVRA:in";
      return false;
    }
    watcher_.start(mutex_, [this](std::unique_lock<std::mutex>&) { return watch(); });
    return true;
  }

  void send(const MidiMessage& message, std::uint64_t) override { out_ring_.push(message); }

  void send_from_signal_handler(const MidiMessage& message) override {
    out_ring_.push(message, 100000);
  }

  void flush(double timeout_s) override {
    // Everything queued is written once the ring is empty and the cycle that emptied it has
    // ended; two more cycles make sure of the second. Without a server nothing is carried.
    const auto naps = static_cast<long>(timeout_s * 1e4);
    long waited = 0;
    while (joined_.load() && !out_ring_.empty() && waited++ < naps) nap(100'000);
    const std::uint64_t cycle = cycles_.load(std::memory_order_acquire);
    while (joined_.load() && cycles_.load(std::memory_order_acquire) < cycle + 2 &&
           waited++ < naps) {
      nap(100'000);
    }
  }

  void take_input(std::vector<MidiMessage>& messages) override {
    wake_.clear();
    in_queue_.take(messages);
  }

  int input_ready_fd() const override { return wake_.fd(); }

  std::uint64_t dropped_input() const override { return in_queue_.dropped(); }

  bool connect(const std::string& name, std::string& error) override {
    const std::lock_guard lock(mutex_);
    if (!connect_now(name, error)) return false;
    connections_.push_back(name);
    return true;
  }

  bool drive_sample_clock(Speaker* speaker, SampleSink* tap) override {
    // The tap is read by the cycle only with a speaker, which is stored after it.
    tap_.store(tap, std::memory_order_release);
    speaker_.store(speaker, std::memory_order_release);
    if (speaker != nullptr) {
      watcher_.wake();  // without a server, the watcher hands the speaker to the unheard clock
      return true;
    }
    // The cycle running now may still hold the old speaker; one more and it is let go.
    flush(0.1);
    // While the server is away the unheard clock runs the speaker: it stops here.
    const std::lock_guard lock(mutex_);
    away_clock_.reset();
    return true;
  }

 private:
  // Registers the ports on `client` and starts carrying messages through them; false when
  // the server refuses the ports. Under mutex_.
  bool join(std::shared_ptr<JackClient> client) {
    client_ = std::move(client);
    jack_client_t* handle = client_->handle();
    {
      const auto lock = client_->requests();
      out_ = jack_port_register(handle, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
      in_ = jack_port_register(handle, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    if (out_ == nullptr || in_ == nullptr) {
      leave_client();
      return false;
    }
    sample_rate_hz_ = client_->sample_rate_hz();
    clock_remainder_ = 0;
    ports_seen_ = client_->ports_registered();
    // A server run without real-time scheduling (jackd -r) leaves its clients' threads to
    // the ordinary scheduler, where a busy machine can hold this one past its cycle's end
    // and the cycle's MIDI is lost. Where the system permits, the process thread takes
    // real-time scheduling itself; refused, it runs as before.
    if (jack_is_realtime(handle) == 0) {
      jack_acquire_real_time_scheduling(jack_client_thread_id(handle), kMidiCyclePriority);
    }
    client_->set_notice_fd(JackClient::Part::kMidi, watcher_.wake_fd());
    client_->run(JackClient::Part::kMidi, this);
    joined_.store(true);
    return true;
  }

  // Stops the cycle and takes the ports away, and lets the client go. Under mutex_.
  void leave_client() {
    joined_.store(false);
    if (client_ == nullptr) return;
    client_->set_notice_fd(JackClient::Part::kMidi, -1);
    client_->run(JackClient::Part::kMidi, nullptr);
    if (!client_->lost()) {
      const auto lock = client_->requests();
      if (out_ != nullptr) jack_port_unregister(client_->handle(), out_);
      if (in_ != nullptr) jack_port_unregister(client_->handle(), in_);
    }
    out_ = nullptr;
    in_ = nullptr;
    client_.reset();
  }

  // Connects "out" to `name` when that port takes MIDI, or `name` to "in" when it gives
  // MIDI; a connection already made counts as made. Under mutex_.
  bool connect_now(const std::string& name, std::string& error) {
    const auto lock = client_->requests();
    jack_client_t* handle = client_->handle();
    jack_port_t* other = jack_port_by_name(handle, name.c_str());
    if (other == nullptr) {
      error = "there is no JACK port named '" + name + "' (jack_lsp lists them)";
      return false;
    }
    if (std::string(jack_port_type(other)) != JACK_DEFAULT_MIDI_TYPE) {
      error = "the JACK port '" + name + "' does not carry MIDI";
      return false;
    }
    const bool takes = (jack_port_flags(other) & JackPortIsInput) != 0;
    const int result = takes ? jack_connect(handle, jack_port_name(out_), name.c_str())
                             : jack_connect(handle, name.c_str(), jack_port_name(in_));
    if (result != 0 && result != EEXIST) {
      error = "JACK could not connect '" + name + "'";
      return false;
    }
    return true;
  }

  // Makes every connection asked for whose other port is there (again).
  void connect_all_there() {
    std::string ignored;
    for (const std::string& name : connections_) connect_now(name, ignored);
  }

  // One turn of the watcher, under mutex_. While the server is there it waits for the
  // client's notices alone; while it is away it tries the server again every
  // DeviceWatcher::kReopenPeriod.
  DeviceWatcher::NextLook watch() {
    using Clock = std::chrono::steady_clock;
    if (client_ != nullptr && client_->lost()) {
      leave_client();
      reopen_.wait_from(Clock::now());
    }
    if (client_ == nullptr) {
      // What the speaker sent meanwhile, nothing can carry: it is let go.
      MidiMessage message;
      while (out_ring_.pop(message)) {
      }
      if (reopen_.due(Clock::now())) {
        try_server_again();
        reopen_.wait_from(Clock::now());
      }
    } else if (client_->ports_registered() != ports_seen_) {
      // A port appeared: it may be one the connections asked for, back with its client.
      ports_seen_ = client_->ports_registered();
      connect_all_there();
    }
    keep_time_while_away();
    if (client_ == nullptr) return {-1, reopen_.left(Clock::now())};
    return {};
  }

  // Joins the server, when it answers again. The unheard clock that kept the time stops
  // first, so the cycle takes the speaker up where it left it. Under mutex_.
  void try_server_again() {
    std::string why;
    std::shared_ptr<JackClient> client = jack_->client(why);
    if (client == nullptr) return;
    away_clock_.reset();
    if (join(std::move(client))) connect_all_there();
  }

  // While there is no server, the sample clock this port drove runs on the unheard clock
  // (rendered for the tap, as in the cycle). Under mutex_.
  void keep_time_while_away() {
    Speaker* speaker = speaker_.load(std::memory_order_acquire);
    if (client_ != nullptr || speaker == nullptr) {
      away_clock_.reset();
    } else if (!away_clock_) {
      away_clock_.emplace(*speaker, tap_.load(std::memory_order_acquire));
    }
  }

  void process(jack_nframes_t frames) override {
    if (Speaker* speaker = speaker_.load(std::memory_order_acquire)) {
      // The speaker's 48 kHz clock, kept in step with the server's rate without drift.
      clock_remainder_ += static_cast<std::uint64_t>(frames) * Speaker::kSampleRate_hz;
      const std::uint64_t ours = clock_remainder_ / sample_rate_hz_;
      clock_remainder_ %= sample_rate_hz_;
      run_unheard(*speaker, tap_.load(std::memory_order_acquire), static_cast<std::size_t>(ours));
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
      if (in.size > 0 && in_queue_.push(in)) arrived = true;
    }
    if (arrived) wake_.raise();
    cycles_.fetch_add(1, std::memory_order_acq_rel);
  }

  std::shared_ptr<JackConnection> jack_;
  std::mutex mutex_;  // guards what follows, up to the atomics
  std::shared_ptr<JackClient> client_;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::vector<std::string> connections_;  // every --midi-connect made, to make again
  std::uint64_t ports_seen_ = 0;
  std::optional<SilentClock> away_clock_;  // the speaker's clock while the server is away
  DeviceWatcher::ReopenTimer reopen_;
  DeviceWatcher watcher_;  // woken by the client's notices

  std::atomic<bool> joined_{false};  // the ports are on a client, and the cycle runs
  std::uint64_t sample_rate_hz_ = 48000;
  std::uint64_t clock_remainder_ = 0;
  std::atomic<Speaker*> speaker_{nullptr};
  std::atomic<SampleSink*> tap_{nullptr};
  std::atomic<std::uint64_t> cycles_{0};
  MidiRing out_ring_;
  MidiInputQueue in_queue_;
  WakeFd wake_;
};

}  // namespace

std::unique_ptr<MidiPort> open_jack_midi_port(std::shared_ptr<JackConnection> jack,
                                              std::string& error) {
  auto port = std::make_unique<JackMidiPort>(std::move(jack));
  if (!port->open(error)) return nullptr;
  return port;
}

}  // namespace kavra
