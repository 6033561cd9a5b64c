#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "midi/midi_message.h"
#include "platform/scan_codes.h"

namespace kavra {

// The PC key that plays a MIDI note on the organ, and whether Shift must be held for it.
struct OrganKey {
  std::uint8_t make_code = 0;
  bool shift = false;
  bool operator==(const OrganKey&) const = default;
};

// The organ's range in MIDI notes: o0c to o5c#.
inline constexpr int kLowestOrganNote = 36;
inline constexpr int kHighestOrganNote = 97;

// The key (and Shift) that plays `note`, for notes 36 to 97; nothing outside them. Naturals
// take their key of the five rows; a sharp is Shift with the natural below it.
std::optional<OrganKey> organ_key_for_midi_note(int note);

// One change of an emulated key that MIDI input asks for.
struct KeyChange {
  std::uint8_t make_code = 0;
  bool down = false;
  bool operator==(const KeyChange&) const = default;
};

// Plays the organ from MIDI input as a player at the PC keyboard would: a note-on presses
// the key of its note (Shift down first for a sharp, up first for a natural), its note-off
// (or a note-on with velocity 0) lets Shift and then the key go, so the program sees the
// key's own break code last. A note-on for a key that another note holds strikes it again.
// Notes outside the organ's range, other channels and every other message change nothing.
class MidiKeyboard {
 public:
  // Right Shift, so the left one stays the user's own.
  static constexpr std::uint8_t kShiftKey = scan::kRightShift;

  explicit MidiKeyboard(int channel) : channel_(channel) {}
  int channel() const { return channel_; }

  // Appends the key changes `message` asks for, in the order they must reach the machine.
  void take(const MidiMessage& message, std::vector<KeyChange>& changes);
  // Appends the releases of everything MIDI holds (at the end of play or on focus loss).
  void release_all(std::vector<KeyChange>& changes);

 private:
  void press(int note, std::vector<KeyChange>& changes);
  void release(int note, std::vector<KeyChange>& changes);
  void set_shift(bool down, std::vector<KeyChange>& changes);

  int channel_;
  bool shift_down_ = false;
  // For each make code, the MIDI note whose note-on last pressed it (-1: not held by MIDI).
  std::array<int, 128> key_owner_ = filled_with_none();

  static std::array<int, 128> filled_with_none() {
    std::array<int, 128> owners{};
    owners.fill(-1);
    return owners;
  }
};

}  // namespace kavra
