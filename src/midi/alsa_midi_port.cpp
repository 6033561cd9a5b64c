// The MIDI port pair on the ALSA sequencer: one client "KAVRA" with ports "out" (readable,
// for subscribers) and "in" (writable). A thread of its own sends what the speaker played,
// woken through an eventfd, so the sound card's thread never enters the sequencer, and
// reads what comes in.

#include <alsa/asoundlib.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "midi/midi_input_queue.h"
#include "midi/midi_port.h"
#include "midi/midi_ring.h"
#include "realtime/realtime_scheduling.h"
#include "realtime/wake_fd.h"

namespace kavra {
namespace {

// Carries MIDI messages between the program and the sequencer through one worker thread. Senders
// push into a ring and raise an eventfd; the worker sleeps on that and on the sequencer's own
// descriptors, sends what is queued to the subscribers, and puts arriving notes into the input
// queue, raising a second eventfd for the reader. open() must succeed before connect() is called,
// because connecting uses the handle and ports it makes. It starts the worker last, and the
// destructor joins the worker before closing the handle they share.
class AlsaMidiPort : public MidiPort {
 public:
  AlsaMidiPort() = default;
  ~AlsaMidiPort() override {
    if (thread_.joinable()) {
      stopping_.store(true, std::memory_order_release);
      // The worker sleeps in poll() without a timeout, so the flag alone would go unseen and
      // join() would wait for the next message.
      out_wake_.raise();
      thread_.join();
    }
    if (seq_ != nullptr) snd_seq_close(seq_);
  }
  AlsaMidiPort(const AlsaMidiPort&) = delete;
  AlsaMidiPort& operator=(const AlsaMidiPort&) = delete;

  bool open(std::string& error) {
    // Non-blocking mode is what ends the loop in receive(): with nothing left to read, the input
    // call returns an error instead of waiting.
    const int opened = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (opened < 0) {
      // Left null so the destructor does not close a handle that was never opened.
      seq_ = nullptr;
      error = std::string("the ALSA sequencer cannot be opened (") + snd_strerror(opened) + ")";
      return false;
    }
    snd_seq_set_client_name(seq_, "KAVRA");
    constexpr unsigned kType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    // Capabilities are named from the other client's side: others read from "out" and write to
    // "in".
    out_ = snd_seq_create_simple_port(seq_, "out",
                                      SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kType);
    in_ = snd_seq_create_simple_port(seq_, "in",
                                     SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, kType);
    if (out_ < 0 || in_ < 0) {
      error = "the ALSA sequencer refused the ports KAVRA:out and KAVRA:in";
      return false;
    }
    // Started only now, so run() finds the handle and both port numbers already set and needs no
    // lock for them.
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void send(const MidiMessage& message, std::uint64_t) override {
    if (out_ring_.push(message)) out_wake_.raise();
  }

  void send_from_signal_handler(const MidiMessage& message) override {
    if (out_ring_.push(message, 100000)) out_wake_.raise();
  }

  void flush(double timeout_s) override {
    // One nap is 0.1 ms, so there are 10,000 to the second: a timeout of 0.1 s gives 1000 naps.
    const auto naps = static_cast<long>(timeout_s * 1e4);
    // An empty ring is not enough, since the last message may be popped but not yet handed to the
    // sequencer; sending_ covers that gap.
    for (long waited = 0; (!out_ring_.empty() || sending_.load()) && waited < naps; ++waited) {
      timespec pause{0, 100'000};
      ::nanosleep(&pause, nullptr);
    }
  }

  void take_input(std::vector<MidiMessage>& messages) override {
    // Cleared before taking: a message that arrives in between raises the eventfd again. The other
    // way round, its wake could be wiped out while it still waits in the queue.
    in_wake_.clear();
    in_queue_.take(messages);
  }

  std::uint64_t dropped_input() const override { return in_queue_.dropped(); }

  int input_ready_fd() const override { return in_wake_.fd(); }

  bool connect(const std::string& name, std::string& error) override {
    snd_seq_addr_t address{};
    if (snd_seq_parse_address(seq_, &address, name.c_str()) < 0) {
      error = "there is no ALSA sequencer port named '" + name + "' (aconnect -l lists them)";
      return false;
    }
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    // A numeric address such as 200:0 parses even when nothing is there, so the port itself is
    // looked up too.
    if (snd_seq_get_any_port_info(seq_, address.client, address.port, info) < 0) {
      error = "there is no ALSA sequencer port '" + name + "'";
      return false;
    }
    const unsigned caps = snd_seq_port_info_get_capability(info);
    int result = -1;
    // A port that can be both written and read is connected from "out" only. One that offers
    // neither leaves result at -1 and ends in the error below.
    if ((caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0) {
      result = snd_seq_connect_to(seq_, out_, address.client, address.port);
    } else if ((caps & SND_SEQ_PORT_CAP_SUBS_READ) != 0) {
      result = snd_seq_connect_from(seq_, in_, address.client, address.port);
    }
    if (result < 0) {
      error = "the ALSA sequencer could not connect '" + name + "'";
      return false;
    }
    return true;
  }

  bool drive_sample_clock(Speaker*, SampleSink*) override { return false; }

 private:
  void run() {
    // This thread carries every message both ways, as JACK's process thread does there.
    const RealtimeScheduling prompt(kMidiCyclePriority);
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    // One slot more than the sequencer needs: the first is the eventfd, and the sequencer's
    // descriptors follow it.
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    fds[0] = {out_wake_.fd(), POLLIN, 0};
    snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
    while (!stopping_.load(std::memory_order_acquire)) {
      // Every message queued and the stop raise out_wake_: nothing to look at on a timer.
      ::poll(fds.data(), fds.size(), -1);
      // Set before the ring is emptied, so flush() cannot find the ring empty and the flag down
      // while a message is still in hand.
      sending_.store(true);
      // Cleared before the ring is read, so a message pushed during or after the drain wakes the
      // next poll().
      out_wake_.clear();
      send_queued();
      sending_.store(false);
      receive();
    }
    // Messages queued after the loop's last drain, but before the stop was seen, still go out
    // here.
    send_queued();
  }

// alsa-lib's event macros narrow their arguments themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
  void send_queued() {
    MidiMessage message;
    while (out_ring_.pop(message)) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      const int channel = message.channel();
      switch (message.kind()) {
        case midi::kNoteOn:
          snd_seq_ev_set_noteon(&event, channel, message.bytes[1], message.bytes[2]);
          break;
        case midi::kNoteOff:
          snd_seq_ev_set_noteoff(&event, channel, message.bytes[1], message.bytes[2]);
          break;
        case midi::kControlChange:
          snd_seq_ev_set_controller(&event, channel, message.bytes[1], message.bytes[2]);
          break;
        default:
          // This continues the while loop, not the switch: a message of another kind is dropped
          // unsent.
          continue;
      }
      snd_seq_ev_set_source(&event, static_cast<unsigned char>(out_));
      // Addressed to whoever subscribes to "out", and delivered at once rather than scheduled on a
      // sequencer queue.
      snd_seq_ev_set_subs(&event);
      snd_seq_ev_set_direct(&event);
      snd_seq_event_output_direct(seq_, &event);
    }
  }
#pragma GCC diagnostic pop

  void receive() {
    bool arrived = false;
    snd_seq_event_t* event = nullptr;
    while (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) {
      MidiMessage message;
      switch (event->type) {
        case SND_SEQ_EVENT_NOTEON:
          // A note-on with velocity 0 is passed on as it is; the input queue treats it as a
          // note-off.
          message =
              note_on(event->data.note.channel, event->data.note.note, event->data.note.velocity);
          break;
        case SND_SEQ_EVENT_NOTEOFF:
          message = note_off(event->data.note.channel, event->data.note.note);
          break;
        default:
          continue;
      }
      if (in_queue_.push(message)) arrived = true;
    }
    // One wake serves the whole batch, and none is raised when every message was skipped or
    // dropped.
    if (arrived) in_wake_.raise();
  }

  snd_seq_t* seq_ = nullptr;
  int out_ = -1;
  int in_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> sending_{false};
  MidiRing out_ring_;
  MidiInputQueue in_queue_;
  WakeFd out_wake_;
  WakeFd in_wake_;
};

}  // namespace

std::unique_ptr<MidiPort> open_alsa_midi_port(std::string& error) {
  auto port = std::make_unique<AlsaMidiPort>();
  // On failure the port is destroyed here, and its destructor closes the handle if the sequencer
  // was opened before the ports were refused.
  if (!port->open(error)) return nullptr;
  return port;
}

}  // namespace kavra
