/*
 * Turns timed events and whole text screens into lines of text and writes them to a stream. The
 * event methods build their words and hand them to one private writer, which puts the time in
 * front, so those lines share one form. A screen is first made into a list of lines, which a
 * caller can also use without a stream, and then written out. Written lines may wait in the
 * stream's buffer until flush() is called.
 */
#include "frontend/transcript.h"

#include <algorithm>
#include <cmath>

#include "platform/cp437.h"

namespace kavra {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Takes the low eight bits, high digit first: 0x1E gives "1E", and 7 gives "07", so a cell is two
// digits wide.
void append_hex_byte(std::string& out, int value) {
  out += kHexDigits[(value >> 4) & 0xF];
  out += kHexDigits[value & 0xF];
}

}  // namespace

std::string format_transcript_time(double seconds) {
  // Whole milliseconds, rounded, so no value prints as "-0.000" or loses a carry.
  const auto ms = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 1000.0));
  char text[32];
  // The remainder is padded to three digits, or 1005 ms would print as "1.5" instead of "1.005".
  std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
  return text;
}

std::vector<std::string> screen_dump_lines(double seconds, const TextScreen& screen) {
  constexpr int kRows = TextScreen::kRows;
  constexpr int kColumns = TextScreen::kColumns;
  std::vector<std::string> lines;
  lines.reserve(1 + 3 * kRows + 1);
  // Built by appending: GCC 12 at -O3 warns falsely about "literal" + std::string.
  std::string header = "screen ";
  header += format_transcript_time(seconds);
  lines.push_back(std::move(header));
  for (int row = 1; row <= kRows; ++row) {
    std::string line = "|";
    for (int column = 1; column <= kColumns; ++column) {
      // A glyph may take several bytes in UTF-8, so a cell's column is not its byte offset in this
      // line.
      append_utf8(line, cp437_to_unicode(screen.stored(row, column).character));
    }
    line += '|';
    lines.push_back(std::move(line));
  }
  // Nothing separates the cells: column n starts at digit 2 * (n - 1), counted from 0.
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int column = 1; column <= kColumns; ++column) {
      append_hex_byte(line, screen.read_back(row, column, 1));
    }
    lines.push_back(std::move(line));
  }
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int column = 1; column <= kColumns; ++column) {
      append_hex_byte(line, screen.stored(row, column).character);
    }
    lines.push_back(std::move(line));
  }
  std::string palette = "palette";
  for (const std::uint8_t value : screen.palette()) {
    palette += ' ';
    palette += std::to_string(value);
  }
  lines.push_back(std::move(palette));
  return lines;
}

void Transcript::event(double seconds, std::string_view what) {
  const std::string time = format_transcript_time(seconds);
  // A string_view need not end in a null, so its length is passed along with the pointer.
  std::fprintf(out_, "%s %.*s\n", time.c_str(), static_cast<int>(what.size()), what.data());
}

void Transcript::play(double seconds, std::string_view music) {
  std::string what = "play \"";
  what.append(music);
  what += '"';
  event(seconds, what);
}

void Transcript::tone(double seconds, std::uint16_t divisor) {
  std::string what = "tone ";
  what += std::to_string(divisor);
  event(seconds, what);
}

void Transcript::silent(double seconds) {
  event(seconds, "silent");
}
void Transcript::exit(double seconds) {
  event(seconds, "exit");
}
void Transcript::end(double seconds) {
  event(seconds, "end");
}

void Transcript::midi(double seconds, std::string_view bytes) {
  std::string what = "midi ";
  what.append(bytes);
  event(seconds, what);
}

void Transcript::error(double seconds, std::string_view message) {
  std::string what = "error ";
  what.append(message);
  event(seconds, what);
}

void Transcript::screen(double seconds, const TextScreen& screen) {
  for (const std::string& line : screen_dump_lines(seconds, screen)) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
  }
}

void Transcript::flush() {
  std::fflush(out_);
}

// Makes the time from the frame count instead of a clock: at 48 kHz, frame 24000 is 0.500. An
// empty divisor means the speaker has stopped.
void Transcript::speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) {
  const double seconds = static_cast<double>(frame) / Speaker::kSampleRate_hz;
  if (divisor) {
    tone(seconds, *divisor);
  } else {
    silent(seconds);
  }
}

}  // namespace kavra
