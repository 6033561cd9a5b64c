#include "midi/midi_keyboard.h"

namespace kavra {
namespace {

// The seven naturals of each octave row, c d e f g a b, as the organ's rows lay them out.
constexpr std::uint8_t kOctaveRows[5][7] = {
    {scan::kZ, scan::kZ + 1, scan::kZ + 2, scan::kZ + 3, scan::kZ + 4, scan::kZ + 5, scan::kZ + 6},
    {scan::kA, scan::kA + 1, scan::kA + 2, scan::kA + 3, scan::kA + 4, scan::kA + 5, scan::kA + 6},
    {scan::kQ, scan::kQ + 1, scan::kQ + 2, scan::kQ + 3, scan::kQ + 4, scan::kQ + 5, scan::kQ + 6},
    {scan::k1, scan::k1 + 1, scan::k1 + 2, scan::k1 + 3, scan::k1 + 4, scan::k1 + 5, scan::k1 + 6},
    {scan::k1 + 7, scan::k1 + 8, scan::k0, scan::kMinus, scan::kEquals, scan::kBackslash,
     scan::kF1},
};
constexpr std::uint8_t kTopC = scan::kF1 + 1;  // F2

// Position of each semitone among the naturals, and whether it is a sharp of that natural.
constexpr int kNaturalIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr bool kIsSharp[12] = {false, true,  false, true,  false, false,
                               true,  false, true,  false, true,  false};

}  // namespace

std::optional<OrganKey> organ_key_for_midi_note(int note) {
  if (note < kLowestOrganNote || note > kHighestOrganNote) return std::nullopt;
  const int octave = (note - kLowestOrganNote) / 12;
  const int semitone = (note - kLowestOrganNote) % 12;
  const std::uint8_t key = octave == 5 ? kTopC : kOctaveRows[octave][kNaturalIndex[semitone]];
  return OrganKey{key, kIsSharp[semitone]};
}

void MidiKeyboard::take(const MidiMessage& message, std::vector<KeyChange>& changes) {
  if (message.size != 3 || message.channel() != channel_) return;
  const int note = message.bytes[1];
  if (message.kind() == midi::kNoteOn && message.bytes[2] > 0) {
    press(note, changes);
  } else if (message.kind() == midi::kNoteOn || message.kind() == midi::kNoteOff) {
    release(note, changes);
  }
}

void MidiKeyboard::press(int note, std::vector<KeyChange>& changes) {
  const auto key = organ_key_for_midi_note(note);
  if (!key) return;
  // A key already down gives no new key text: let it go so it can be struck again.
  if (key_owner_[key->make_code] >= 0) changes.push_back({key->make_code, false});
  set_shift(key->shift, changes);
  changes.push_back({key->make_code, true});
  key_owner_[key->make_code] = note;
}

void MidiKeyboard::release(int note, std::vector<KeyChange>& changes) {
  const auto key = organ_key_for_midi_note(note);
  // Only the note that pressed a key lets it go; a note struck over it keeps it down.
  if (!key || key_owner_[key->make_code] != note) return;
  set_shift(false, changes);
  changes.push_back({key->make_code, false});
  key_owner_[key->make_code] = -1;
}

void MidiKeyboard::release_all(std::vector<KeyChange>& changes) {
  set_shift(false, changes);
  for (std::size_t code = 0; code < key_owner_.size(); ++code) {
    if (key_owner_[code] < 0) continue;
    changes.push_back({static_cast<std::uint8_t>(code), false});
    key_owner_[code] = -1;
  }
}

void MidiKeyboard::set_shift(bool down, std::vector<KeyChange>& changes) {
  if (shift_down_ == down) return;
  shift_down_ = down;
  changes.push_back({kShiftKey, down});
}

}  // namespace kavra
