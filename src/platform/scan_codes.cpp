/*
 * Translates between PC make codes, the characters of the US layout and key names. Two tables
 * indexed by make code serve both directions: indexing gives a key's character, searching gives a
 * character's make code. A key name of one character goes through the unshifted table, a longer
 * one through a list of names and then the function key rule.
 */
#include "platform/scan_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace kavra {
namespace {

// The characters of the US layout by make code, unshifted and shifted; a zero marks a key
// without a character of its own.
constexpr std::string_view kUnshifted{
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0\0\0 ",
    0x3A};
// The length is given explicitly because the text holds zeros, at which a plain C string would
// end. The 0x3A entries cover codes 0 to 0x39, and position is the make code, so an entry added or
// dropped shifts every one after it.
constexpr std::string_view kShifted{
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0\0\0 ",
    0x3A};
static_assert(kUnshifted[scan::kA] == 'a' && kUnshifted[scan::kSlash] == '/' &&
              kUnshifted[scan::kSpace] == ' ' && kShifted[scan::kGrave] == '~');

struct NamedKey {
  std::string_view name;
  std::uint8_t make_code;
};

constexpr std::array<NamedKey, 10> kNamedKeys = {{
    {"space", scan::kSpace},
    {"lshift", scan::kLeftShift},
    {"rshift", scan::kRightShift},
    {"ctrl", scan::kCtrl},
    {"alt", scan::kAlt},
    {"capslock", scan::kCapsLock},
    {"esc", scan::kEsc},
    {"enter", scan::kEnter},
    {"tab", scan::kTab},
    {"backspace", scan::kBackspace},
}};

// The make code whose character in `layout` is `character`.
std::optional<std::uint8_t> make_code_in(std::string_view layout, char character) {
  // A zero would match position 0, which is filler and not a key.
  if (character == '\0') return std::nullopt;
  const auto make_code = layout.find(character);
  if (make_code == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint8_t>(make_code);
}

}  // namespace

char us_layout_character(std::uint8_t make_code, bool shifted) {
  if (make_code >= kUnshifted.size()) return '\0';
  return shifted ? kShifted[make_code] : kUnshifted[make_code];
}

std::optional<std::uint8_t> make_code_for_character(char unshifted) {
  return make_code_in(kUnshifted, unshifted);
}

std::optional<std::uint8_t> make_code_for_shifted_character(char shifted) {
  return make_code_in(kShifted, shifted);
}

bool is_modifier_key(std::uint8_t make_code) {
  return make_code == scan::kLeftShift || make_code == scan::kRightShift ||
         make_code == scan::kCtrl || make_code == scan::kAlt || make_code == scan::kCapsLock;
}

std::optional<std::uint8_t> make_code_for_key_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() == 1) {
    // The layout also holds space, tab, Enter, Backspace and Esc as characters; refusing them here
    // leaves those keys reachable by their names alone.
    if (lower[0] == ' ' || std::iscntrl(static_cast<unsigned char>(lower[0]))) return std::nullopt;
    return make_code_for_character(lower[0]);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == lower) return key.make_code;
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    const std::string_view digits = std::string_view(lower).substr(1);
    if (digits == "10") return scan::kF10;
    // "f7" gives 0x3B + 6 = 0x41; "f0", "f01" and "f11" pass neither test and give nothing.
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') {
      return static_cast<std::uint8_t>(scan::kF1 + (digits[0] - '1'));
    }
  }
  return std::nullopt;
}

}  // namespace kavra
