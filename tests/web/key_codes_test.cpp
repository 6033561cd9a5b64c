// The page's keys: every KeyboardEvent.code of the table names the key the US layout has
// there, so the organ's notes stay put under any layout.

#include "frontend/web/key_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/scan_codes.h"

namespace kavra::web {
namespace {

// Nothing here spells out a make code: both sides of each comparison are looked up, the browser's
// code on the left and the character it should stand for on the right.
TEST(KeyCodes, LettersDigitsAndSymbolsAreTheUsKeysAtTheirPlaces) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // For 'c' this builds "KeyC". The sum is an int, so it is cast back to char before it can be
    // appended to the string.
    const std::string code = std::string("Key") + static_cast<char>(letter - 'a' + 'A');
    EXPECT_EQ(make_code_for_key_code(code), make_code_for_character(letter)) << code;
  }
  for (char digit = '0'; digit <= '9'; ++digit) {
    const std::string code = std::string("Digit") + digit;
    EXPECT_EQ(make_code_for_key_code(code), make_code_for_character(digit)) << code;
  }
  const struct {
    const char* code;
    char character;
  } symbols[] = {{"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
                 {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
                 {"Comma", ','},     {"Period", '.'}, {"Slash", '/'}};
  for (const auto& symbol : symbols) {
    EXPECT_EQ(make_code_for_key_code(symbol.code), make_code_for_character(symbol.character))
        << symbol.code;
  }
}

TEST(KeyCodes, ModifiersAndFunctionKeysKeepTheirSides) {
  // The two Shifts are expected under different names, while both Controls, both Alts and both
  // Enters share one name and so must give one make code.
  const struct {
    const char* code;
    const char* name;
  } keys[] = {{"ShiftLeft", "lshift"},
              {"ShiftRight", "rshift"},
              {"ControlLeft", "ctrl"},
              {"ControlRight", "ctrl"},
              {"AltLeft", "alt"},
              {"AltRight", "alt"},
              {"Space", "space"},
              {"CapsLock", "capslock"},
              {"Escape", "esc"},
              {"Enter", "enter"},
              {"NumpadEnter", "enter"},
              {"Tab", "tab"},
              {"Backspace", "backspace"},
              {"F1", "f1"},
              {"F2", "f2"},
              {"F3", "f3"},
              {"F10", "f10"}};
  for (const auto& key : keys) {
    EXPECT_EQ(make_code_for_key_code(key.code), make_code_for_key_name(key.name)) << key.code;
  }
}

TEST(KeyCodes, KeysTheKeyboardLacksAreLeftToTheBrowser) {
  // Each lookup must come back empty, not with some default make code.
  for (const char* code : {"F11", "F12", "MetaLeft", "IntlBackslash", "Numpad1", "ArrowUp", ""}) {
    EXPECT_FALSE(make_code_for_key_code(code)) << code;
  }
}

// The organ's keys, by the names the scripts give them: every key of a character, and the
// named ones.
std::set<std::uint8_t> organ_make_codes() {
  // A set, so characters that give the same make code count once.
  std::set<std::uint8_t> make_codes;
  for (char c = '!'; c <= '~'; ++c) {
    // From '!' to '~' is printable ASCII without the space, which is asked for by name below. A
    // character that names no key is passed over here, whereas a missing name in the next loop is
    // a failure.
    if (const auto make_code = make_code_for_key_name(std::string(1, c))) {
      make_codes.insert(*make_code);
    }
  }
  for (const char* name :
       {"space", "lshift", "rshift", "ctrl", "alt", "capslock", "esc", "enter", "tab", "backspace",
        "f1",    "f2",     "f3",     "f4",   "f5",  "f6",       "f7",  "f8",    "f9",  "f10"}) {
    const auto make_code = make_code_for_key_name(name);
    EXPECT_TRUE(make_code) << name;
    // EXPECT_TRUE lets the test run on after a failure, so an empty result must still be kept from
    // the dereference.
    if (make_code) make_codes.insert(*make_code);
  }
  return make_codes;
}

TEST(KeyCodes, EachCodeOnceAndEveryMakeCodeReachable) {
  std::set<std::string_view> codes;
  std::set<std::uint8_t> reached;
  for (const KeyCode& key : key_codes()) {
    // insert gives false in second when the code is already in the set, which is how a duplicate
    // row shows.
    EXPECT_TRUE(codes.insert(key.code).second) << key.code;
    EXPECT_EQ(make_code_for_key_code(key.code), key.make_code) << key.code;
    // Make codes may repeat, as Enter and NumpadEnter do, so only codes are checked for
    // duplicates.
    reached.insert(key.make_code);
  }
  const std::set<std::uint8_t> organ = organ_make_codes();
  // 0x01 to 0x44 is 68 codes, and leaving one out makes 67.
  EXPECT_EQ(organ.size(), 67u);  // 0x01 to 0x44 but 0x37, the keypad's '*'
  for (const std::uint8_t make_code : organ) {
    // The int{} in the message matters: a uint8_t would be streamed as a character, not as a hex
    // number.
    EXPECT_TRUE(reached.count(make_code) == 1)
        << "no code reaches make code 0x" << std::hex << int{make_code};
  }
  // And no code reaches a key the organ lacks.
  for (const std::uint8_t make_code : reached) {
    EXPECT_TRUE(organ.count(make_code) == 1) << "0x" << std::hex << int{make_code};
  }
}

}  // namespace
}  // namespace kavra::web
