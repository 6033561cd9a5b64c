#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "take/output_file.h"

namespace kavra {

// A standard MIDI file of type 0: one track, 480 ticks a quarter note at tempo 120 (960
// ticks a second, so a time lands within 0.52 ms of its tick), notes on channel 1. Events
// are appended as they come and the track is closed after each batch, so the file is a
// valid one at every moment.
class MidiFile {
 public:
  static constexpr int kTicksPerQuarter = 480;
  static constexpr int kMicrosecondsPerQuarter = 500'000;  // tempo 120
  static constexpr int kVelocity = 96;

  // Writes the header, the tempo and an empty track to `file`, newly opened; nullptr and
  // `error` set to one line when that cannot be written.
  static std::unique_ptr<MidiFile> create(std::unique_ptr<OutputFile> file, std::string& error);

  // Queue a note starting or ending at `seconds` since the start of the take; times
  // never go back (an earlier one counts as the last).
  void note_on(double seconds, int note);
  void note_off(double seconds, int note);
  // Writes the queued events and closes the track behind them; false once a write has
  // failed (error() says why), and from then on.
  bool flush();
  const std::string& error() const { return error_; }

 private:
  explicit MidiFile(std::unique_ptr<OutputFile> file);
  void event(double seconds, std::uint8_t status, int note, int velocity);

  std::unique_ptr<OutputFile> file_;
  std::vector<std::uint8_t> pending_;  // events not yet written
  long long track_end_ = 0;            // file offset of the end-of-track event
  std::uint32_t track_length_ = 0;     // bytes of the track before end-of-track
  std::int64_t last_tick_ = 0;
  std::string error_;
};

}  // namespace kavra
