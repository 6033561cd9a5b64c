#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "midi/midi_keyboard.h"
#include "platform/text_screen.h"

namespace kavra {

// Plays the drawn organ keyboard by pointers (fingers, a pen, the mouse's left button): a
// pointer that goes down on a key presses the PC key that plays its note, with Shift for a
// black key, as MIDI input does (MidiKeyboard), and lifting it releases the key. Sliding onto
// another key releases the first and strikes the next; leaving the keyboard releases it; a second
// pointer strikes its key as a second typed key would. A pointer that goes down anywhere
// else is not the keyboard's: the caller gives it to the mouse, moves and lifting included.
//
// The key changes are appended in the order they must reach the machine, which takes them
// one per poll point like MIDI's (MidiKeyFeed).
class PointerPlay {
 public:
  // A pointer went down at cell coordinates `column`, `row` (see organ_note_at). True when
  // it is the keyboard's from now until it is lifted.
  bool down(int pointer, const TextScreen& screen, double column, double row,
            std::vector<KeyChange>& changes);
  // A pointer moved. True when it is the keyboard's (the mouse does not see the move's
  // button state then, only the caller's pointer position).
  bool move(int pointer, const TextScreen& screen, double column, double row,
            std::vector<KeyChange>& changes);
  // A pointer was lifted (or cancelled). True when it was the keyboard's.
  bool up(int pointer, std::vector<KeyChange>& changes);
  // What a pointer did, for hosts that take the three alike.
  enum class Step : std::uint8_t { kDown, kMove, kUp };
  // down(), move() or up(), as `step` says.
  bool step(Step step, int pointer, const TextScreen& screen, double column, double row,
            std::vector<KeyChange>& changes);
  // Releases every key the pointers hold (focus lost, play ending), and forgets them.
  void release_all(std::vector<KeyChange>& changes);
  // Whether `pointer` is down on the keyboard.
  bool holds(int pointer) const { return notes_.count(pointer) != 0; }

 private:
  void strike(int note, std::vector<KeyChange>& changes);
  void release(int note, std::vector<KeyChange>& changes);

  // Each pointer that went down on the keyboard, and the note it holds (none: it slid off).
  std::map<int, std::optional<int>> notes_;
  static constexpr int kChannel = 0;  // any: the keyboard below hears only these pointers
  MidiKeyboard keys_{kChannel};
};

}  // namespace kavra
