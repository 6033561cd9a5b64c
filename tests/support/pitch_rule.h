#pragma once

// The pitch of a note worked out from the organ's own rule, not asked of the note player:
// the frequencies of octave 6 in hertz, shifted right once per octave below, adding 1 when
// the last bit shifted out was 1; the timer divisor is 1193180 div that frequency.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavra::testing {

// C, C#, D, D#, E, F, F#, G, G#, A, A#, B of octave 6.
constexpr int kOctaveSix_hz[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                   5920, 6272, 6645, 7040, 7459, 7902};

constexpr int note_hz(int semitone, int octave) {
  const int shift = 6 - octave;
  const int hz = kOctaveSix_hz[semitone];
  if (shift == 0) return hz;
  return (hz >> shift) + ((hz >> (shift - 1)) & 1);
}

constexpr std::uint16_t note_divisor(int semitone, int octave) {
  return static_cast<std::uint16_t>(1193180 / note_hz(semitone, octave));
}

static_assert(note_hz(9, 2) == 440 && note_hz(0, 2) == 262, "A 440 Hz and C 262 Hz in octave 2");

// The note letters' semitones above C, and the letters in the order of the scale.
constexpr std::string_view kScale = "cdefgab";
constexpr int kScaleSemitone[7] = {0, 2, 4, 5, 7, 9, 11};

struct Note {
  int octave;
  int semitone;
};

// The note of a note text such as "o0c", "o3C" or "o2f#"; nothing for anything else.
inline std::optional<Note> note_of_text(std::string_view text) {
  if (text.size() < 3 || (text[0] != 'o' && text[0] != 'O') || text[1] < '0' || text[1] > '6') {
    return std::nullopt;
  }
  const char letter = static_cast<char>(text[2] | 0x20);
  const std::size_t place = kScale.find(letter);
  if (place == std::string_view::npos) return std::nullopt;
  const bool sharp = text.size() == 4 && text[3] == '#';
  if (text.size() != (sharp ? 4u : 3u)) return std::nullopt;
  return Note{text[1] - '0', kScaleSemitone[place] + (sharp ? 1 : 0)};
}

}  // namespace kavra::testing
