/*
 * Runs MIDI over one port: the speaker's changes go out as notes, and messages that come in turn
 * into key changes. The port is opened and connected before a session exists, so a failure there
 * sends no closing messages. Both ways of ending queue those messages first and flush afterwards,
 * since the flush waits only for what is already queued.
 */
#include "midi/midi_session.h"

#include <signal.h>
#include <unistd.h>

namespace kavra {
namespace {

constexpr double kFlushTimeout_s = 0.5;

std::unique_ptr<MidiPort> open_port(const std::string& api, std::string& error) {
  if (api == "alsa") {
    std::unique_ptr<MidiPort> port = open_alsa_midi_port(error);
    if (!port) error = "--midi-api alsa: " + error;
    return port;
  }
  if (api == "jack") {
    std::unique_ptr<MidiPort> port = open_jack_midi_port(error);
    if (!port) error = "--midi-api jack: " + error;
    return port;
  }
  // With no API named, an accessible sequencer device settles the choice: if ALSA then fails to
  // open, JACK is not tried.
  if (::access("/dev/snd/seq", R_OK | W_OK) == 0) return open_port("alsa", error);
  std::unique_ptr<MidiPort> port = open_jack_midi_port(error);
  if (!port) {
    error = "no MIDI here: there is no ALSA sequencer (/dev/snd/seq) and no JACK server answers";
  }
  return port;
}

}  // namespace

std::unique_ptr<MidiSession> MidiSession::open(const MidiOptions& options, std::string& error) {
  // The threads the MIDI libraries start take no signals, so a signal that ends the process
  // never runs its handler on the thread that must carry the last messages out.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::unique_ptr<MidiPort> port = open_port(options.api, error);
  // Restored before the result is tested, so the caller gets its own mask back on failure too.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!port) return nullptr;
  for (const std::string& name : options.connect) {
    if (!port->connect(name, error)) return nullptr;
  }
  return std::unique_ptr<MidiSession>(new MidiSession(std::move(port), options));
}

// port_ must stay declared ahead of speaker_to_midi_, which keeps a reference to *port_.
MidiSession::MidiSession(std::unique_ptr<MidiPort> port, const MidiOptions& options)
    : port_(std::move(port)),
      program_thread_(kMidiAnswerPriority),
      speaker_to_midi_(*port_, MidiOutSettings{options.channel - 1, options.velocity}),
      keyboard_(options.channel - 1) {}

MidiSession::~MidiSession() {
  finish();
}

void MidiSession::take_key_changes(std::vector<KeyChange>& changes) {
  // take_input() appends, so messages left from the last call would be played again.
  input_.clear();
  port_->take_input(input_);
  for (const MidiMessage& message : input_) keyboard_.take(message, changes);
}

void MidiSession::finish() {
  speaker_to_midi_.finish(0);
  port_->flush(kFlushTimeout_s);
}

// Reads the sounding note from its atomic rather than calling SpeakerToMidi::finish(), whose mutex
// the interrupted thread may hold. The closing messages repeat that method's, so change both
// together.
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
