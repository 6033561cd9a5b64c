#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jack/jack_client.h"
#include "midi/midi_message.h"
#include "midi/midi_sink.h"
#include "platform/sample_sink.h"
#include "platform/speaker.h"

namespace kavra {

// A MIDI port pair of one client named "KAVRA": "out", which carries what the speaker plays,
// and "in", whose messages play the organ. Opening creates the ports; destruction removes
// them (send everything first with flush()).
class MidiPort : public MidiSink {
 public:
  // Queues `message` for "out" without blocking (any thread, the sound card's included).
  void send(const MidiMessage& message, std::uint64_t frame) override = 0;
  // Queues `message` from a signal handler: no locks waited for, nothing allocated.
  virtual void send_from_signal_handler(const MidiMessage& message) = 0;
  // Waits until everything queued has left "out", at most `timeout_s`. Async-signal-safe.
  virtual void flush(double timeout_s) = 0;
  // Appends the messages that have come in on "in" since the last call; never blocks. What
  // comes faster than it is taken overflows as MidiInputQueue says: never a note-off.
  virtual void take_input(std::vector<MidiMessage>& messages) = 0;
  // How many messages into "in" were dropped so far because they came too fast.
  virtual std::uint64_t dropped_input() const = 0;
  // A descriptor that poll() sees readable while input waits; take_input() clears it.
  virtual int input_ready_fd() const = 0;
  // Connects "out" to the port named `name` when that port takes MIDI, or `name` to "in"
  // when it gives MIDI. False with `error` set when there is no such port or it fails.
  virtual bool connect(const std::string& name, std::string& error) = 0;
  // Runs `speaker`'s sample clock in step with the MIDI system's own clock, for a run without
  // a sound card, rendering the samples for `tap` when there is one (see run_unheard);
  // false when this port has no clock of its own. Null stops it.
  virtual bool drive_sample_clock(Speaker* speaker, SampleSink* tap = nullptr) = 0;
};

// The port pair on `jack`'s client (on the server JACK_DEFAULT_SERVER names, else the
// default one), which the sound may share; nullptr with `error` set when no server answers
// or the name "KAVRA" is taken. When the server goes away during play and comes back, the
// ports and the connections made are made again.
std::unique_ptr<MidiPort> open_jack_midi_port(std::shared_ptr<JackConnection> jack,
                                              std::string& error);
// The port pair on the ALSA sequencer; nullptr with `error` set when it cannot be opened.
std::unique_ptr<MidiPort> open_alsa_midi_port(std::string& error);

}  // namespace kavra
