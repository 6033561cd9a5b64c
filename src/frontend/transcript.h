#pragma once

// The transcript: one line per event, each starting with the time in seconds since the
// start with three decimals. The headless front-end writes it on virtual time; the
// terminal front-end writes the event lines on the steady clock, for tests of the real
// binary.
//
//   T play "TEXT"       a music string handed to the note player
//   T tone DIVISOR      the speaker starts sounding or changes pitch (1193180 / DIVISOR Hz)
//   T silent            the speaker stops
//   T exit              the program ended normally
//   T error TEXT        the program ended with the error report
//   T end               the script ran out while the program was still running
//   T midi XX YY ZZ     a MIDI message sent (with --midi-log), its bytes in hex
//   screen T            then 25 rows of "|" + 80 glyphs + "|", 25 rows of attribute bytes
//                       and 25 rows of character codes (two uppercase hex digits a cell),
//                       and "palette V0 ... V15" in decimal

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speaker.h"
#include "platform/text_screen.h"

namespace kavra {

// Virtual seconds with three decimals: 0.1 becomes "0.100".
std::string format_transcript_time(double seconds);

// The lines of a screen dump at time `seconds`, without line ends: the header, 25 glyph
// rows, 25 attribute rows as the program would read them back (the pointer included), 25
// character rows as stored, and the palette.
std::vector<std::string> screen_dump_lines(double seconds, const TextScreen& screen);

// Writes transcript lines to a stream. Also the speaker's listener, so its
// changes appear at the exact sample where they are heard.
class Transcript : public SpeakerListener {
 public:
  explicit Transcript(std::FILE* out) : out_(out) {}

  void play(double seconds, std::string_view music);
  void tone(double seconds, std::uint16_t divisor);
  void silent(double seconds);
  void exit(double seconds);
  void error(double seconds, std::string_view message);
  void end(double seconds);
  // `bytes` as format_midi_bytes writes them.
  void midi(double seconds, std::string_view bytes);
  void screen(double seconds, const TextScreen& screen);
  // Pushes everything written so far out to the stream's destination.
  void flush();

  // Writes a tone or silent line at the time of `frame` on the 48 kHz sample clock.
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

 private:
  void event(double seconds, std::string_view what);

  std::FILE* out_;
};

}  // namespace kavra
