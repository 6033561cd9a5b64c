/*
 * Compares the key table with a hand-written list of 96 key texts, from both ends. The list is
 * looked up text by text to check note, column and start rule; then the table is walked, and
 * looking up a text must lead back to the very entry that holds it. Two further tests check that
 * the column follows from octave and letter, and that unmapped texts give a null pointer.
 */
#include "program/kavra/key_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace kavra {
namespace {

using namespace std::string_view_literals;

struct KeyCase {
  // One character, or a NUL and a second character for a function key. It has to be a view with
  // its own length, because a C string would end at the NUL.
  std::string_view keyText;
  std::string_view noteText;
  int keyColumn;
  NoteStart start;
};

// With kByCase the letter's case decides, so z plays o0c and Z plays o0c#. kNatural keeps the
// upper-case C on plain o0f, and kSharp raises ! to o3c#.
constexpr NoteStart kByCase = NoteStart::kByCase;
constexpr NoteStart kNatural = NoteStart::kNatural;
constexpr NoteStart kSharp = NoteStart::kSharp;

// Every playable key text, row by row as on the keyboard.
constexpr KeyCase kAllKeys[] = {
    {"z", "o0c", 6, kByCase},      {"Z", "o0c", 6, kByCase},      {"x", "o0d", 8, kByCase},
    {"X", "o0d", 8, kByCase},      {"c", "o0e", 10, kByCase},     {"C", "o0f", 12, kNatural},
    {"v", "o0f", 12, kByCase},     {"V", "o0f", 12, kByCase},     {"b", "o0g", 14, kByCase},
    {"B", "o0g", 14, kByCase},     {"n", "o0a", 16, kByCase},     {"N", "o0a", 16, kByCase},
    {"m", "o0b", 18, kByCase},     {"M", "o1c", 20, kNatural},    {"<", "o1c", 20, kSharp},
    {"A", "o1c", 20, kSharp},      {",", "o1c", 20, kByCase},     {"a", "o1c", 20, kByCase},
    {">", "o1d", 22, kSharp},      {"S", "o1d", 22, kSharp},      {".", "o1d", 22, kByCase},
    {"s", "o1d", 22, kByCase},     {"/", "o1e", 24, kByCase},     {"d", "o1e", 24, kByCase},
    {"D", "o1f", 26, kNatural},    {"f", "o1f", 26, kByCase},     {"?", "o1f", 26, kByCase},
    {"F", "o1f", 26, kByCase},     {"g", "o1g", 28, kByCase},     {"G", "o1g", 28, kByCase},
    {"h", "o1a", 30, kByCase},     {"H", "o1a", 30, kByCase},     {"j", "o1b", 32, kByCase},
    {"J", "o2c", 34, kNatural},    {"k", "o2c", 34, kByCase},     {"q", "o2c", 34, kByCase},
    {"K", "o2c", 34, kByCase},     {"Q", "o2c", 34, kByCase},     {"l", "o2d", 36, kByCase},
    {"w", "o2d", 36, kByCase},     {"L", "o2d", 36, kByCase},     {"W", "o2d", 36, kByCase},
    {";", "o2e", 38, kByCase},     {"e", "o2e", 38, kByCase},     {"E", "o2f", 40, kNatural},
    {"'", "o2f", 40, kByCase},     {"r", "o2f", 40, kByCase},     {":", "o2f", 40, kByCase},
    {"R", "o2f", 40, kByCase},     {"\"", "o2f", 40, kSharp},     {"t", "o2g", 42, kByCase},
    {"T", "o2g", 42, kByCase},     {"y", "o2a", 44, kByCase},     {"Y", "o2a", 44, kByCase},
    {"U", "o3C", 48, kNatural},    {"u", "o2b", 46, kByCase},     {"!", "o3c", 48, kSharp},
    {"i", "o3c", 48, kByCase},     {"1", "o3c", 48, kByCase},     {"I", "o3c", 48, kByCase},
    {"@", "o3d", 50, kSharp},      {"o", "o3d", 50, kByCase},     {"2", "o3d", 50, kByCase},
    {"O", "o3d", 50, kByCase},     {"p", "o3e", 52, kByCase},     {"3", "o3e", 52, kByCase},
    {"P", "o3f", 54, kNatural},    {"{", "o3f", 54, kSharp},      {"$", "o3f", 54, kSharp},
    {"[", "o3f", 54, kByCase},     {"4", "o3f", 54, kByCase},     {"#", "o3f", 54, kByCase},
    {"]", "o3g", 56, kByCase},     {"5", "o3g", 56, kByCase},     {"}", "o3g", 56, kSharp},
    {"%", "o3g", 56, kSharp},      {"^", "o3a", 58, kSharp},      {"6", "o3a", 58, kByCase},
    {"7", "o3b", 60, kByCase},     {"8", "o4c", 62, kByCase},     {"&", "o4c", 62, kByCase},
    {"*", "o4c", 62, kSharp},      {"(", "o4d", 64, kSharp},      {"9", "o4d", 64, kByCase},
    {"0", "o4e", 66, kByCase},     {"_", "o4f", 68, kSharp},      {"-", "o4f", 68, kByCase},
    {")", "o4f", 68, kByCase},     {"+", "o4g", 70, kSharp},      {"=", "o4g", 70, kByCase},
    {"|", "o4a", 72, kSharp},      {"\\", "o4a", 72, kByCase},    {"\0;"sv, "o4b", 74, kByCase},
    {"\0<"sv, "o5c", 76, kByCase}, {"\0T"sv, "o5c", 76, kByCase}, {"\0U"sv, "o5c", 76, kSharp},
};

TEST(KeyMapTest, EveryPlayableKeyFindsItsNote) {
  static_assert(std::size(kAllKeys) == 96);
  for (const KeyCase& key : kAllKeys) {
    const KeyMapEntry* entry = LookUpKey(key.keyText);
    // ASSERT leaves the test here, since the lines below would read through a null pointer.
    ASSERT_NE(entry, nullptr) << key.keyText;
    EXPECT_EQ(entry->noteText, key.noteText) << key.keyText;
    EXPECT_EQ(entry->keyColumn, key.keyColumn) << key.keyText;
    EXPECT_EQ(entry->start, key.start) << key.keyText;
  }
}

TEST(KeyMapTest, TableHoldsEachKeyTextOnceInFiftySevenEntries) {
  std::set<std::string_view> texts;
  int slots = 0;
  // This has to be a reference: its address is compared with the lookup's result, and a copy would
  // have another one.
  for (const KeyMapEntry& entry : KeyMapEntries()) {
    for (std::string_view text : entry.keyTexts) {
      if (text.empty()) continue;
      ++slots;
      // The set drops repeats, so a text held twice gives fewer texts than slots.
      texts.insert(text);
      EXPECT_EQ(LookUpKey(text), &entry) << text;
    }
  }
  EXPECT_EQ(KeyMapEntries().size(), 57u);
  EXPECT_EQ(slots, 96);
  EXPECT_EQ(texts.size(), 96u);
}

// An octave has seven natural keys two columns apart, starting at column 6. For o2a the octave is
// 2 and the letter's place 5, so the column is 6 + 2 * (14 + 5) = 44.
TEST(KeyMapTest, KeyColumnFollowsOctaveAndLetter) {
  constexpr std::string_view kLetters = "cdefgab";
  for (const KeyMapEntry& entry : KeyMapEntries()) {
    const int octave = entry.noteText[1] - '0';
    // Setting bit 0x20 makes an upper-case letter lower case, so o3C is found as c at place 0 and
    // gives column 48.
    const auto place = kLetters.find(static_cast<char>(entry.noteText[2] | 0x20));
    ASSERT_NE(place, std::string_view::npos) << entry.noteText;
    EXPECT_EQ(entry.keyColumn, 6 + 2 * (7 * octave + static_cast<int>(place))) << entry.noteText;
  }
}

TEST(KeyMapTest, UnmappedKeyTextsSelectNothing) {
  // zz, ;; and the last text begin with a mapped one, so a lookup that compared only the start
  // would wrongly find an entry.
  for (std::string_view text :
       {""sv, " "sv, "`"sv, "~"sv, "\t"sv, "\r"sv, "\x1b"sv, "\0="sv, "\0>"sv, "\0D"sv, "\0H"sv,
        "\0P"sv, "\0"sv, ";;"sv, "zz"sv, "\0;;"sv}) {
    EXPECT_EQ(LookUpKey(text), nullptr) << static_cast<int>(text.empty() ? -1 : text[0]);
  }
}

}  // namespace
}  // namespace kavra
