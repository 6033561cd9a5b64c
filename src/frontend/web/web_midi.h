#pragma once

#include <cstdint>
#include <vector>

#include "frontend/midi_key_feed.h"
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
// keyboard, one key change in each wait of the host, through the MIDI key feed of every
// live front-end. finish() ends the stream with the sounding note's note-off, sustain off,
// All Sound Off and All Notes Off. The page's keyboard repeats come from the browser (the
// emulated typematic is off), so the feed makes the repeats of a key MIDI holds, as a PC's
// typematic would. With no port chosen the page drops what goes out and nothing comes in.
class WebMidi : private MidiSink {
 public:
  // `host` must outlive this.
  WebMidi(const WebHost& host, const MidiOptions& options);

  // Hang this on the speaker (through a SpeakerFanOut).
  SpeakerListener& speaker_listener() { return speaker_to_midi_; }
  // A message from the chosen input: its key changes wait for the host.
  void take(const MidiMessage& message);
  // Applies the oldest key change waiting at host time `now_s`, or else the repeat of a
  // held key now due; false when there was neither.
  bool apply_pending(MachineInput& machine, double now_s);
  // When the next repeat is due (+infinity for none): a deadline for the host's wait.
  double next_repeat_s() const { return feed_.deadline_s(); }
  // A typed key went down or up: a key going down ends the repeats of the one MIDI holds.
  void typed_key(std::uint8_t make_code, bool down);
  // The page lost the focus and the host released every key: MIDI holds none either.
  void release_all();
  // Ends the stream at frame `frame` of the speaker; later calls do nothing.
  void finish(std::uint64_t frame) { speaker_to_midi_.finish(frame); }

 private:
  void send(const MidiMessage& message, std::uint64_t frame) override;

  const WebHost& host_;
  SpeakerToMidi speaker_to_midi_;
  MidiKeyboard keyboard_;
  std::vector<KeyChange> changes_;
  MidiKeyFeed feed_{MidiKeyFeed::Repeats::kByFeed};
};

}  // namespace kavra::web
