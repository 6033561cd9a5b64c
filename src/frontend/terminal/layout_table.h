#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "frontend/terminal/us_keys.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {

// The key that a character of no playable key counts as: it makes a key text, so "press any
// key" takes it, and it is no key of the organ, so it plays no note.
inline constexpr std::uint8_t kNoNoteKey = scan::kGrave;

// Which key of the US PC keyboard sits where a keyboard layout types each character, and
// whether Shift is down for it: on a German layout 'y' is the US z key, 'Z' the US y key
// with Shift. A terminal sends characters, so this turns them back into physical keys.
class LayoutTable {
 public:
  // The US layout, from the emulated keyboard's own table; needs no system data.
  static LayoutTable us();

  // Records that `c` is typed at `key`, unless an earlier call already placed it: callers
  // add the ways of typing a character in the order they prefer them.
  void add(char32_t c, TypedKey key);
  // Records that `c` comes from a key the PC keyboard lacks (the extra key of ISO
  // keyboards, say), so it plays nothing rather than being taken for another key.
  void add_unplayable(char32_t c);

  // The key that types `c`; nothing when no key of the layout types it, or a key the PC
  // keyboard lacks.
  std::optional<TypedKey> key_for(char32_t c) const;
  // The key that striking `c` counts as, for a character typed as text: the layout's key;
  // for ASCII the layout lacks (Latin typed with a Cyrillic layout chosen, the system's
  // layout switched to Latin), the US key; else kNoNoteKey, since some key went down.
  TypedKey key_struck_for(char32_t c) const;
  std::size_t size() const { return keys_.size(); }

 private:
  // A make code of 0 marks a character of a key the PC keyboard lacks.
  std::unordered_map<char32_t, TypedKey> keys_;
};

}  // namespace kavra::terminal
