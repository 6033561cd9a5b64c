#include "frontend/terminal/us_keys.h"

#include <string_view>

#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

// Private-use codes of the kitty protocol's functional keys that the PC keyboard has.
constexpr std::uint32_t kKittyCapsLock = 57358;
constexpr std::uint32_t kKittyLeftShift = 57441;
constexpr std::uint32_t kKittyLeftControl = 57442;
constexpr std::uint32_t kKittyLeftAlt = 57443;
constexpr std::uint32_t kKittyRightShift = 57447;
constexpr std::uint32_t kKittyRightControl = 57448;
constexpr std::uint32_t kKittyRightAlt = 57449;

}  // namespace

std::optional<TypedKey> key_for_character(char32_t c) {
  if (c < 0x20 || c > 0x7E) return std::nullopt;
  const auto character = static_cast<char>(c);
  if (const auto make_code = make_code_for_character(character)) return TypedKey{*make_code, false};
  if (const auto make_code = make_code_for_shifted_character(character)) {
    return TypedKey{*make_code, true};
  }
  return std::nullopt;
}

std::optional<std::uint8_t> make_code_for_kitty_key(std::uint32_t code) {
  switch (code) {
    case 27:
      return scan::kEsc;
    case 13:
      return scan::kEnter;
    case 9:
      return scan::kTab;
    case 127:
    case 8:
      return scan::kBackspace;
    case kKittyCapsLock:
      return scan::kCapsLock;
    case kKittyLeftShift:
      return scan::kLeftShift;
    case kKittyRightShift:
      return scan::kRightShift;
    case kKittyLeftControl:
    case kKittyRightControl:
      return scan::kCtrl;
    case kKittyLeftAlt:
    case kKittyRightAlt:
      return scan::kAlt;
    default:
      break;
  }
  // Text keys are reported by their unshifted character; upper case never comes as a code,
  // but a terminal that sends one still means the letter's key.
  if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  const auto key = key_for_character(code);
  if (!key || key->shift) return std::nullopt;
  return key->make_code;
}

std::optional<std::uint8_t> make_code_for_function_key(int number) {
  if (number < 1 || number > 10) return std::nullopt;
  return static_cast<std::uint8_t>(scan::kF1 + number - 1);
}

}  // namespace kavra::terminal
