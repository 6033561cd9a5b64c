#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_keyboard.h"
#include "midi/midi_options.h"
#include "midi/midi_sink.h"
#include "midi/speaker_to_midi.h"
#include "platform/machine_input.h"

namespace kavra::web {

class WebHost;

// Web MIDI for one play, as --midi plays on the command line (the page's options are the
// defaults: channel 1, velocity 96); WorkletSound::open_midi opens it. The speaker's notes
// go to the output the user chose on the page (page/midi.js sends them, stamped for when
// they are heard), and the chosen input's messages play keys through the same MIDI
// keyboard, their key changes fed to the machine by the host, one in each of its waits.
// finish() ends the stream with the sounding note's note-off, sustain off, All Sound Off and
// All Notes Off. With no port chosen the page drops what goes out and nothing comes in.
class WebMidi : private MidiSink {
 public:
  // `host` must outlive this.
  WebMidi(const WebHost& host, const MidiOptions& options);

  // Hang this on the speaker (through a SpeakerFanOut).
  SpeakerListener& speaker_listener() { return speaker_to_midi_; }
  // Appends the key changes a message from the chosen input asks for.
  void take(const MidiMessage& message, std::vector<KeyChange>& changes) {
    keyboard_.take(message, changes);
  }
  // The page lost the focus and the host released every key: MIDI holds none either.
  void release_all();
  // Ends the stream at frame `frame` of the speaker; later calls do nothing.
  void finish(std::uint64_t frame) { speaker_to_midi_.finish(frame); }

 private:
  void send(const MidiMessage& message, std::uint64_t frame) override;

  const WebHost& host_;
  SpeakerToMidi speaker_to_midi_;
  MidiKeyboard keyboard_;
};

}  // namespace kavra::web
