/*
 * Translates SDL's physical key positions into the emulated keyboard's make codes. Letters, digits
 * and function keys are handled as ranges, and the remaining keys one by one in a switch whose
 * default gives nothing.
 */
#include "frontend/window/key_mapping.h"

#include "platform/scan_codes.h"

namespace kavra::window {

std::optional<std::uint8_t> make_code_for_scancode(SDL_Scancode scancode) {
  // Letters go through their character because make codes follow the keyboard's rows, not the
  // alphabet, so an offset from A would give wrong keys.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // SDL orders the letters alphabetically.
    return make_code_for_character(static_cast<char>('a' + (scancode - SDL_SCANCODE_A)));
  }
  // SDL orders the digits 1..9, 0, as the keyboard does.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    // The 0 key comes last in both orders: 1 gives k1 + 0, 9 gives k1 + 8 and 0 gives k1 + 9.
    return static_cast<std::uint8_t>(scan::k1 + (scancode - SDL_SCANCODE_1));
  }
  // The range stops at F10; F11 and F12 fall through to the default.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(scan::kF1 + (scancode - SDL_SCANCODE_F1));
  }
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return scan::kEsc;
    case SDL_SCANCODE_MINUS:
      return scan::kMinus;
    case SDL_SCANCODE_EQUALS:
      return scan::kEquals;
    case SDL_SCANCODE_BACKSPACE:
      return scan::kBackspace;
    case SDL_SCANCODE_TAB:
      return scan::kTab;
    case SDL_SCANCODE_LEFTBRACKET:
      return scan::kLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
      return scan::kRightBracket;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return scan::kEnter;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return scan::kCtrl;
    case SDL_SCANCODE_SEMICOLON:
      return scan::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE:
      return scan::kApostrophe;
    case SDL_SCANCODE_GRAVE:
      return scan::kGrave;
    case SDL_SCANCODE_LSHIFT:
      return scan::kLeftShift;
    case SDL_SCANCODE_BACKSLASH:
    // The extra key of ISO keyboards, which US boards lack, shares the backslash code.
    case SDL_SCANCODE_NONUSHASH:
      return scan::kBackslash;
    case SDL_SCANCODE_COMMA:
      return scan::kComma;
    case SDL_SCANCODE_PERIOD:
      return scan::kPeriod;
    case SDL_SCANCODE_SLASH:
      return scan::kSlash;
    case SDL_SCANCODE_RSHIFT:
      return scan::kRightShift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return scan::kAlt;
    case SDL_SCANCODE_SPACE:
      return scan::kSpace;
    case SDL_SCANCODE_CAPSLOCK:
      return scan::kCapsLock;
    default:
      return std::nullopt;
  }
}

}  // namespace kavra::window
