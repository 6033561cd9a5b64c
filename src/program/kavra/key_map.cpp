/*
 * Maps the text of a key press to a note, its column on the drawn keyboard and the routine that
 * starts it. LookUpKey scans one constant table from the top and returns a pointer into it;
 * KeyMapEntries gives a view of the same table. Neither copies, and both results stay valid for
 * the whole run.
 */
#include "program/kavra/key_map.h"

#include <algorithm>

namespace kavra {
namespace {

using namespace std::string_view_literals;

// The first character decides: codes 65 to 90 start the sharp, so "Z" (90) plays o0c sharp and "z"
// (122) plays it natural.
constexpr NoteStart kByCase = NoteStart::kByCase;
// Keeps a capital from going sharp: Shift on an e or b key gives the next natural, as "C" gives
// o0f.
constexpr NoteStart kNatural = NoteStart::kNatural;
// Needed where the first code lies outside 65 to 90, as with "!" (33) or Shift+F2 (0).
constexpr NoteStart kSharp = NoteStart::kSharp;

// Five octave rows of the US keyboard; Shift gives the sharps. Function keys are code 0
// followed by their scan code character: F1 ";", F2 "<", Shift+F1 "T", Shift+F2 "U".
constexpr KeyMapEntry kKeyMap[] = {
    {{"z", "Z"}, "o0c", 6, kByCase},
    {{"x", "X"}, "o0d", 8, kByCase},
    {{"c"}, "o0e", 10, kByCase},
    {{"C"}, "o0f", 12, kNatural},
    {{"v", "V"}, "o0f", 12, kByCase},
    {{"b", "B"}, "o0g", 14, kByCase},
    {{"n", "N"}, "o0a", 16, kByCase},
    {{"m"}, "o0b", 18, kByCase},
    {{"M"}, "o1c", 20, kNatural},
    {{"<", "A"}, "o1c", 20, kSharp},
    {{",", "a"}, "o1c", 20, kByCase},
    {{">", "S"}, "o1d", 22, kSharp},
    {{".", "s"}, "o1d", 22, kByCase},
    {{"/", "d"}, "o1e", 24, kByCase},
    {{"D"}, "o1f", 26, kNatural},
    {{"f", "?", "F"}, "o1f", 26, kByCase},
    {{"g", "G"}, "o1g", 28, kByCase},
    {{"h", "H"}, "o1a", 30, kByCase},
    {{"j"}, "o1b", 32, kByCase},
    {{"J"}, "o2c", 34, kNatural},
    {{"k", "q", "K", "Q"}, "o2c", 34, kByCase},
    {{"l", "w", "L", "W"}, "o2d", 36, kByCase},
    {{";", "e"}, "o2e", 38, kByCase},
    {{"E"}, "o2f", 40, kNatural},
    {{"'", "r", ":", "R"}, "o2f", 40, kByCase},
    {{"\""}, "o2f", 40, kSharp},
    {{"t", "T"}, "o2g", 42, kByCase},
    {{"y", "Y"}, "o2a", 44, kByCase},
    {{"U"}, "o3C", 48, kNatural},
    {{"u"}, "o2b", 46, kByCase},
    {{"!"}, "o3c", 48, kSharp},
    {{"i", "1", "I"}, "o3c", 48, kByCase},
    {{"@"}, "o3d", 50, kSharp},
    {{"o", "2", "O"}, "o3d", 50, kByCase},
    {{"p", "3"}, "o3e", 52, kByCase},
    {{"P"}, "o3f", 54, kNatural},
    {{"{", "$"}, "o3f", 54, kSharp},
    {{"[", "4", "#"}, "o3f", 54, kByCase},
    {{"]", "5"}, "o3g", 56, kByCase},
    {{"}", "%"}, "o3g", 56, kSharp},
    {{"^"}, "o3a", 58, kSharp},
    {{"6"}, "o3a", 58, kByCase},
    {{"7"}, "o3b", 60, kByCase},
    {{"8", "&"}, "o4c", 62, kByCase},
    {{"*"}, "o4c", 62, kSharp},
    {{"("}, "o4d", 64, kSharp},
    {{"9"}, "o4d", 64, kByCase},
    {{"0"}, "o4e", 66, kByCase},
    {{"_"}, "o4f", 68, kSharp},
    {{"-", ")"}, "o4f", 68, kByCase},
    {{"+"}, "o4g", 70, kSharp},
    {{"="}, "o4g", 70, kByCase},
    {{"|"}, "o4a", 72, kSharp},
    {{"\\"}, "o4a", 72, kByCase},
    {{"\0;"sv}, "o4b", 74, kByCase},
    {{"\0<"sv, "\0T"sv}, "o5c", 76, kByCase},
    {{"\0U"sv}, "o5c", 76, kSharp},
};

}  // namespace

const KeyMapEntry* LookUpKey(std::string_view keyText) {
  // Unused slots are empty too, so an empty text would match the first entry and start o0c on a
  // pass without a key.
  if (keyText.empty()) return nullptr;
  for (const KeyMapEntry& entry : kKeyMap) {
    // The length counts as well: ";" alone is o2e, while F1, a zero followed by ";", is o4b.
    if (std::find(entry.keyTexts.begin(), entry.keyTexts.end(), keyText) != entry.keyTexts.end())
      return &entry;
  }
  return nullptr;
}

std::span<const KeyMapEntry> KeyMapEntries() {
  return kKeyMap;
}

}  // namespace kavra
