#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "frontend/terminal/us_keys.h"

namespace kavra::terminal {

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
  // Whether some key of the layout types `c` (playable or not).
  bool types(char32_t c) const { return keys_.contains(c); }
  std::size_t size() const { return keys_.size(); }

 private:
  // A make code of 0 marks a character of a key the PC keyboard lacks.
  std::unordered_map<char32_t, TypedKey> keys_;
};

}  // namespace kavra::terminal
