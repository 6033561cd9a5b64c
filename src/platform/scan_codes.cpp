#include "platform/scan_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace kavra {
namespace {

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

}  // namespace

std::optional<std::uint8_t> make_code_for_character(char unshifted) {
  // The keys of the US layout row by row, each from its first make code.
  struct Row {
    std::string_view characters;
    std::uint8_t first_make_code;
  };
  constexpr std::array<Row, 4> kRows = {{
      {"1234567890-=", scan::k1},
      {"qwertyuiop[]", scan::kQ},
      {"asdfghjkl;'`", scan::kA},
      {"\\zxcvbnm,./", scan::kBackslash},
  }};
  for (const Row& row : kRows) {
    const auto place = row.characters.find(unshifted);
    if (place != std::string_view::npos) {
      return static_cast<std::uint8_t>(row.first_make_code + place);
    }
  }
  switch (unshifted) {
    case ' ':
      return scan::kSpace;
    case '\x1b':
      return scan::kEsc;
    case '\b':
      return scan::kBackspace;
    case '\t':
      return scan::kTab;
    case '\r':
      return scan::kEnter;
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> make_code_for_key_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() == 1) {
    if (lower[0] == ' ' || std::iscntrl(static_cast<unsigned char>(lower[0]))) return std::nullopt;
    return make_code_for_character(lower[0]);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == lower) return key.make_code;
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    const std::string_view digits = std::string_view(lower).substr(1);
    if (digits == "10") return scan::kF10;
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') {
      return static_cast<std::uint8_t>(scan::kF1 + (digits[0] - '1'));
    }
  }
  return std::nullopt;
}

}  // namespace kavra
