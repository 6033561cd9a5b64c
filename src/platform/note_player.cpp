#include "platform/note_player.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hardware_rates.h"

namespace kavra {

namespace {

// The notes of octave 6 in hertz, C to B by semitones; lower octaves halve them.
constexpr std::array<int, 12> kTopOctave_hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                               5920, 6272, 6645, 7040, 7459, 7902};
// Semitone of each note letter A to G, counting from C.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

constexpr std::uint32_t kMostCounts = 65535;

// Reads a music string letter by letter, skipping blanks, letters in upper case.
class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}

  bool at_end() {
    skip_blanks();
    return at_ == text_.size();
  }
  char peek() {
    skip_blanks();
    if (at_ == text_.size()) return '\0';
    const char c = text_[at_];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  char next() {
    const char c = peek();
    if (at_ < text_.size()) ++at_;
    return c;
  }
  bool next_is_digit() {
    const char c = peek();
    return c >= '0' && c <= '9';
  }
  // A decimal number; nothing when no digit follows. Very long numbers stay above every
  // range the language allows.
  std::optional<int> number() {
    if (!next_is_digit()) return std::nullopt;
    int value = 0;
    while (next_is_digit()) {
      value = std::min(value * 10 + (next() - '0'), 1000000);
    }
    return value;
  }
  // A decimal number from `low` to `high`; nothing when no digit follows or it lies outside.
  std::optional<int> number_in(int low, int high) {
    const std::optional<int> value = number();
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Appends the entries of one note: the tone, and in normal articulation the rest that
// ends it.
void add_note(const NotePlayer::MusicState& state, int semitone, int length,
              std::vector<Speaker::Entry>& entries) {
  const std::uint32_t counts = NotePlayer::counts_for(state.tempo, length);
  const std::uint32_t tone_counts = state.legato ? counts : counts * 7 / 8;
  entries.push_back({true, tone_counts, NotePlayer::divisor_for(semitone, state.octave)});
  if (tone_counts < counts) entries.push_back({false, counts - tone_counts, 0});
}

// Reads `music` into `state` and `entries`; false at the first thing outside the language.
// M takes B, F and L only. A length 1-64 right after a note is for that note alone;
// blanks are spaces and may stand anywhere, even inside a number. Anything else, a
// missing number or one out of range, and a sharp of B or E are errors.
bool read_music(std::string_view music, NotePlayer::MusicState& state,
                std::vector<Speaker::Entry>& entries) {
  MusicReader reader(music);
  while (!reader.at_end()) {
    const char command = reader.next();
    switch (command) {
      case 'M': {
        const char mode = reader.next();
        if (mode == 'B') {
          state.foreground = false;
        } else if (mode == 'F') {
          state.foreground = true;
        } else if (mode == 'L') {
          state.legato = true;
        } else {
          return false;
        }
        break;
      }
      case 'T': {
        const std::optional<int> tempo = reader.number_in(32, 255);
        if (!tempo) return false;
        state.tempo = *tempo;
        break;
      }
      case 'L': {
        const std::optional<int> length = reader.number_in(1, 64);
        if (!length) return false;
        state.length = *length;
        break;
      }
      case 'O': {
        const std::optional<int> octave = reader.number_in(0, 6);
        if (!octave) return false;
        state.octave = *octave;
        break;
      }
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitone = kLetterSemitone[static_cast<std::size_t>(command - 'A')];
        if (reader.peek() == '#') {
          reader.next();
          if (command == 'B' || command == 'E') return false;
          ++semitone;
        }
        // A length after the note applies to this note alone.
        int length = state.length;
        if (reader.next_is_digit()) {
          const std::optional<int> own_length = reader.number_in(1, 64);
          if (!own_length) return false;
          length = *own_length;
        }
        add_note(state, semitone, length, entries);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

NotePlayer::NotePlayer(Speaker& speaker, const ErrorReport& errors)
    : speaker_(speaker), errors_(errors) {}

void NotePlayer::play(std::string_view music, const Wait& wait) {
  // The whole string is read before anything is queued, so a string that breaks off with
  // an error leaves the queue and the music state as they were.
  MusicState state = state_;
  std::vector<Speaker::Entry> entries;
  if (!read_music(music, state, entries)) errors_.illegal_function_call();
  state_ = state;

  // Without a way to wait, a full queue drops the rest and foreground mode cannot hold.
  for (const Speaker::Entry& entry : entries) {
    while (!speaker_.try_enqueue(entry)) {
      if (!wait) return;
      wait();
    }
  }
  if (!state_.foreground || !wait) return;
  while (speaker_.tones_waiting() >= 2 || speaker_.counts_remaining() >= 2) wait();
}

void NotePlayer::stop_sound() {
  speaker_.stop();
}

std::uint16_t NotePlayer::divisor_for(int semitone, int octave) {
  if (semitone < 0 || semitone > 11 || octave < 0 || octave > 6) return 0;
  const int shift = 6 - octave;
  int freq_hz = kTopOctave_hz[static_cast<std::size_t>(semitone)];
  if (shift > 0) {
    const int last_bit_out = (freq_hz >> (shift - 1)) & 1;
    freq_hz = (freq_hz >> shift) + last_bit_out;
  }
  return static_cast<std::uint16_t>(kTimerHz / freq_hz);
}

std::uint32_t NotePlayer::counts_for(int tempo, int length) {
  if (tempo <= 0 || length <= 0) return 0;
  const std::uint32_t units = static_cast<std::uint32_t>(96000 / (tempo * length));
  return std::min(units + units / 2, kMostCounts);
}

}  // namespace kavra
