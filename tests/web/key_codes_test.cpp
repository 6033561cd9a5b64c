// The page's keys: every KeyboardEvent.code of the table names the key the US layout has
// there, so the organ's notes stay put under any layout.

#include "frontend/web/key_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/scan_codes.h"

namespace kavra::web {
namespace {

TEST(KeyCodes, LettersDigitsAndSymbolsAreTheUsKeysAtTheirPlaces) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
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
  for (const char* code : {"F11", "F12", "MetaLeft", "IntlBackslash", "Numpad1", "ArrowUp", ""}) {
    EXPECT_FALSE(make_code_for_key_code(code)) << code;
  }
}

TEST(KeyCodes, EachCodeOnceAndEveryMakeCodeReachable) {
  std::set<std::string_view> codes;
  for (const KeyCode& key : key_codes()) {
    EXPECT_TRUE(codes.insert(key.code).second) << key.code;
    EXPECT_EQ(make_code_for_key_code(key.code), key.make_code);
  }
}

}  // namespace
}  // namespace kavra::web
