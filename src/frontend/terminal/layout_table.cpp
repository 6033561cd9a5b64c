/*
 * Keeps one map from characters to US key positions, where the first entry for a character stands;
 * the two lookups differ only when no playable key is found.
 */
#include "frontend/terminal/layout_table.h"

namespace kavra::terminal {

LayoutTable LayoutTable::us() {
  LayoutTable table;
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (const auto key = key_for_character(c)) table.add(c, *key);
  }
  return table;
}

void LayoutTable::add(char32_t c, TypedKey key) {
  keys_.try_emplace(c, key);
}

void LayoutTable::add_unplayable(char32_t c) {
  // This takes the character's place, so a later add() of it changes nothing.
  keys_.try_emplace(c, TypedKey{0, false});
}

std::optional<TypedKey> LayoutTable::key_for(char32_t c) const {
  const auto found = keys_.find(c);
  if (found == keys_.end() || found->second.make_code == 0) return std::nullopt;
  return found->second;
}

TypedKey LayoutTable::key_struck_for(char32_t c) const {
  // An unplayable entry ends the search before the US fallback: '<' marked so gives kNoNoteKey,
  // not the US comma key.
  if (const auto found = keys_.find(c); found != keys_.end()) {
    return found->second.make_code == 0 ? TypedKey{kNoNoteKey, false} : found->second;
  }
  if (const auto us_key = key_for_character(c)) return *us_key;
  return TypedKey{kNoNoteKey, false};
}

}  // namespace kavra::terminal
