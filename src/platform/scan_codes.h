#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavra {

// PC scan code set 1 make codes of the US keyboard. A break code is the make code + 128.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t k1 = 0x02;  // 1..9, 0 are 0x02..0x0B
inline constexpr std::uint8_t k0 = 0x0B;
inline constexpr std::uint8_t kMinus = 0x0C;
inline constexpr std::uint8_t kEquals = 0x0D;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kQ = 0x10;  // Q W E R T Y U I O P are 0x10..0x19
inline constexpr std::uint8_t kLeftBracket = 0x1A;
inline constexpr std::uint8_t kRightBracket = 0x1B;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kCtrl = 0x1D;
inline constexpr std::uint8_t kA = 0x1E;  // A S D F G H J K L are 0x1E..0x26
inline constexpr std::uint8_t kSemicolon = 0x27;
inline constexpr std::uint8_t kApostrophe = 0x28;
inline constexpr std::uint8_t kGrave = 0x29;
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kBackslash = 0x2B;
inline constexpr std::uint8_t kZ = 0x2C;  // Z X C V B N M are 0x2C..0x32
inline constexpr std::uint8_t kComma = 0x33;
inline constexpr std::uint8_t kPeriod = 0x34;
inline constexpr std::uint8_t kSlash = 0x35;
inline constexpr std::uint8_t kRightShift = 0x36;
inline constexpr std::uint8_t kAlt = 0x38;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kCapsLock = 0x3A;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kBreakBit = 0x80;
}  // namespace scan

// The character the US layout gives the key `make_code`, unshifted or shifted; '\0' for a
// key without a character of its own (modifiers, function keys, codes past the layout).
char us_layout_character(std::uint8_t make_code, bool shifted);

// The make code of the key the US layout prints as `letter_or_symbol` unshifted
// ('a', '1', '-', ...), if there is one.
std::optional<std::uint8_t> make_code_for_character(char unshifted);
// The make code of the key the US layout types `shifted` with, Shift held ('A', '!', ...),
// if there is one.
std::optional<std::uint8_t> make_code_for_shifted_character(char shifted);

// Whether the key is one of Shift, Ctrl, Alt or Caps Lock.
bool is_modifier_key(std::uint8_t make_code);

// The make code for a key name of the scripting language and the front-ends: "a".."z",
// "0".."9", "`", "-", "=", "[", "]", "\\", ";", "'", ",", ".", "/", "space", "f1".."f10",
// "lshift", "rshift", "ctrl", "alt", "capslock", "esc", "enter", "tab", "backspace".
std::optional<std::uint8_t> make_code_for_key_name(std::string_view name);

}  // namespace kavra
