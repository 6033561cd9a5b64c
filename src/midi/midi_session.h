#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jack/jack_client.h"
#include "midi/midi_keyboard.h"
#include "midi/midi_options.h"
#include "midi/midi_port.h"
#include "midi/speaker_to_midi.h"
#include "realtime/realtime_scheduling.h"

namespace kavra {

// --midi for a real-time front-end: the port pair, the speaker's notes going out through
// it, and its input turned into key changes for the host's poll point. Every way out ends
// the stream with the sounding note's note-off and sustain off, All Sound Off and All
// Notes Off before the port closes: finish() on the normal paths (the destructor calls it
// too), finish_from_signal_handler() where a signal ends the process.
//
// The thread that opens the session is the program's: it answers MIDI input, so while the
// session lives it runs with real-time scheduling where the system permits (below the MIDI
// system's own threads), and a note played in comes out within the next cycle however busy
// the machine is.
class MidiSession {
 public:
  // Opens the port pair on the API the options name (when none: the first of midi_apis()
  // that is there, the ALSA sequencer where /dev/snd/seq exists, else JACK when a server
  // answers) and makes the connections asked for. On JACK the ports go on `jack`'s client
  // (one of the session's own when null), which jack() hands on to the sound. nullptr with
  // `error` set (one line, without "kavra: ") when any of it fails.
  static std::unique_ptr<MidiSession> open(const MidiOptions& options, std::string& error,
                                           std::shared_ptr<JackConnection> jack = nullptr);
  ~MidiSession();
  MidiSession(const MidiSession&) = delete;
  MidiSession& operator=(const MidiSession&) = delete;

  // Hang this on the speaker (through a SpeakerFanOut).
  SpeakerListener& speaker_listener() { return speaker_to_midi_; }
  // Appends the key changes the MIDI input since the last call asks for; never blocks.
  void take_key_changes(std::vector<KeyChange>& changes);
  // Appends the release of every key MIDI holds.
  void release_all_keys(std::vector<KeyChange>& changes) { keyboard_.release_all(changes); }
  // Readable while MIDI input waits (for the host's poll()).
  int input_ready_fd() const { return port_->input_ready_fd(); }
  // Where the sound gets its JACK client, so it shares the session's.
  const std::shared_ptr<JackConnection>& jack() const { return jack_; }
  // What to tell at the end of the run about MIDI input dropped in a flood (without
  // "kavra: "), or "".
  std::string input_note() const;
  // See MidiPort::drive_sample_clock.
  bool drive_sample_clock(Speaker* speaker, SampleSink* tap = nullptr) {
    return port_->drive_sample_clock(speaker, tap);
  }

  // Ends the stream and waits (briefly) until it has left the port; later calls do nothing.
  void finish();
  // The same, async-signal-safe, for a handler that ends the process.
  void finish_from_signal_handler();

 private:
  MidiSession(std::unique_ptr<MidiPort> port, std::shared_ptr<JackConnection> jack,
              const MidiOptions& options);

  std::shared_ptr<JackConnection> jack_;
  std::unique_ptr<MidiPort> port_;
  RealtimeScheduling program_thread_;
  SpeakerToMidi speaker_to_midi_;
  MidiKeyboard keyboard_;
  std::vector<MidiMessage> input_;
};

}  // namespace kavra
