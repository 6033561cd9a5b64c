#pragma once

#include <cstdint>

#include "frontend/transcript.h"
#include "midi/midi_sink.h"
#include "platform/speaker.h"

namespace kavra {

// --midi-log: each MIDI message the run would send, as a transcript line at the time of its
// frame on the sample clock.
class MidiLog : public MidiSink {
 public:
  explicit MidiLog(Transcript& transcript) : transcript_(transcript) {}

  void send(const MidiMessage& message, std::uint64_t frame) override {
    transcript_.midi(static_cast<double>(frame) / Speaker::kSampleRate_hz,
                     format_midi_bytes(message));
  }

 private:
  Transcript& transcript_;
};

}  // namespace kavra
