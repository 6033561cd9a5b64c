#pragma once

#include <array>
#include <span>
#include <string_view>

namespace kavra {

// Which note-start routine of the play loop an entry's keys run.
enum class NoteStart { kByCase, kNatural, kSharp };

struct KeyMapEntry {
  std::array<std::string_view, 4> keyTexts;  // unused slots are empty
  std::string_view noteText;                 // "o0c" .. "o5c"
  int keyColumn;                             // 6..76
  NoteStart start;
};

// The first entry that holds `keyText` (compared whole, by character code), or nullptr.
const KeyMapEntry* LookUpKey(std::string_view keyText);

// All 57 entries in lookup order.
std::span<const KeyMapEntry> KeyMapEntries();

}  // namespace kavra
