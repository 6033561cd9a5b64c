#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "midi/midi_options.h"
#include "midi/midi_sink.h"
#include "platform/speaker.h"

namespace kavra {

struct MidiOutSettings {
  int channel = 0;    // 0-15 (the command line's 1-16 less one)
  int velocity = 96;  // 1-127

  static MidiOutSettings of(const MidiOptions& options) {
    return {options.channel - 1, options.velocity};
  }
};

// Turns the speaker's changes into MIDI: a note-on when a tone starts, a note-off when it
// stops or gives way to another tone, so at most one note is ever on and every note-off
// has its note-on. finish() ends the stream with the note-off of a sounding note and
// sustain off, All Sound Off and All Notes Off; nothing is sent after it.
class SpeakerToMidi : public SpeakerListener {
 public:
  SpeakerToMidi(MidiSink& sink, const MidiOutSettings& settings)
      : sink_(sink), settings_(settings) {}

  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

  // Ends the stream at `frame` (see above). Safe from any thread; later calls do nothing.
  void finish(std::uint64_t frame);

  // The note on now, if any; readable from a signal handler.
  std::optional<int> sounding_note() const {
    const int note = sounding_.load(std::memory_order_acquire);
    return note < 0 ? std::nullopt : std::optional<int>(note);
  }
  const MidiOutSettings& settings() const { return settings_; }

 private:
  MidiSink& sink_;
  const MidiOutSettings settings_;
  std::mutex mutex_;  // held briefly by the rendering thread and by finish()
  std::atomic<int> sounding_{-1};
  bool finished_ = false;
};

}  // namespace kavra
