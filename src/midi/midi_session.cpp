/*
 * Opens the MIDI port pair and runs both directions over it: speaker changes go out through
 * speaker_to_midi_, and incoming messages pass through keyboard_ to become key changes. Two
 * endings exist, finish() for normal paths and finish_from_signal_handler() for a signal; both
 * queue closing messages, then wait up to kFlushTimeout_s for them to leave.
 */
#include "midi/midi_session.h"

#include <signal.h>
#include <unistd.h>

#include "midi/midi_apis.h"

namespace kavra {
namespace {

constexpr double kFlushTimeout_s = 0.5;

}  // namespace

std::unique_ptr<MidiSession> MidiSession::open(const MidiOptions& options, std::string& error,
                                               std::shared_ptr<JackConnection> jack) {
  if (jack == nullptr) jack = std::make_shared<JackConnection>();
  // The threads the MIDI libraries start take no signals, so a signal that ends the process
  // never runs its handler on the thread that must carry the last messages out.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::unique_ptr<MidiPort> port = open_midi_port(options.api, jack, error);
  // New threads inherit their creator's mask, so it is restored only once the port is open, and
  // before the null check so a failed open restores it too.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!port) return nullptr;
  for (const std::string& name : options.connect) {
    if (!port->connect(name, error)) return nullptr;
  }
  return std::unique_ptr<MidiSession>(new MidiSession(std::move(port), std::move(jack), options));
}

// Members initialise in declaration order: speaker_to_midi_ needs *port_, and keyboard_ needs
// speaker_to_midi_'s settings, where option channel 1 has become 0.
MidiSession::MidiSession(std::unique_ptr<MidiPort> port, std::shared_ptr<JackConnection> jack,
                         const MidiOptions& options)
    : jack_(std::move(jack)),
      port_(std::move(port)),
      program_thread_(kMidiAnswerPriority),
      speaker_to_midi_(*port_, MidiOutSettings::of(options)),
      keyboard_(speaker_to_midi_.settings().channel) {}

MidiSession::~MidiSession() {
  finish();
}

void MidiSession::take_key_changes(std::vector<KeyChange>& changes) {
  input_.clear();
  port_->take_input(input_);
  for (const MidiMessage& message : input_) keyboard_.take(message, changes);
}

std::string MidiSession::input_note() const {
  const std::uint64_t dropped = port_->dropped_input();
  if (dropped == 0) return "";
  return "MIDI input came faster than the organ takes it: " + std::to_string(dropped) +
         (dropped == 1 ? " message" : " messages") + " dropped, never a note-off";
}

void MidiSession::finish() {
  speaker_to_midi_.finish(0);
  port_->flush(kFlushTimeout_s);
}

// Queues the closing messages itself because speaker_to_midi_.finish() takes a mutex the
// interrupted thread may hold; sounding_note() just loads an atomic.
void MidiSession::finish_from_signal_handler() {
  const int channel = speaker_to_midi_.settings().channel;
  if (const auto note = speaker_to_midi_.sounding_note()) {
    port_->send_from_signal_handler(note_off(channel, *note));
  }
  port_->send_from_signal_handler(control_change(channel, midi::kSustainPedal, 0));
  port_->send_from_signal_handler(control_change(channel, midi::kAllSoundOff, 0));
  port_->send_from_signal_handler(control_change(channel, midi::kAllNotesOff, 0));
  port_->flush(kFlushTimeout_s);
}

}  // namespace kavra
