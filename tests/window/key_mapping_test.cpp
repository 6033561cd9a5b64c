/*
 * Checks how SDL scancodes, which name physical key positions, become make codes of the emulated
 * PC keyboard. Printable keys are compared with the code found for their character, control and
 * function keys with listed codes, and keys outside that keyboard must give an empty optional.
 */
#include "frontend/window/key_mapping.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include "platform/scan_codes.h"

namespace kavra::window {
namespace {

// The expected value comes from make_code_for_character, so this proves that the two mappings
// agree, not which number either returns.
TEST(MakeCodeForScancode, PrintableKeysByTheirUsPosition) {
  // Each scancode names the key that prints this character unshifted on a US keyboard.
  const std::pair<SDL_Scancode, char> cases[] = {
      {SDL_SCANCODE_A, 'a'},
      {SDL_SCANCODE_B, 'b'},
      {SDL_SCANCODE_M, 'm'},
      {SDL_SCANCODE_N, 'n'},
      {SDL_SCANCODE_Q, 'q'},
      {SDL_SCANCODE_Z, 'z'},
      {SDL_SCANCODE_1, '1'},
      {SDL_SCANCODE_9, '9'},
      {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_MINUS, '-'},
      {SDL_SCANCODE_EQUALS, '='},
      {SDL_SCANCODE_LEFTBRACKET, '['},
      {SDL_SCANCODE_RIGHTBRACKET, ']'},
      {SDL_SCANCODE_SEMICOLON, ';'},
      {SDL_SCANCODE_APOSTROPHE, '\''},
      {SDL_SCANCODE_GRAVE, '`'},
      {SDL_SCANCODE_BACKSLASH, '\\'},
      {SDL_SCANCODE_COMMA, ','},
      {SDL_SCANCODE_PERIOD, '.'},
      {SDL_SCANCODE_SLASH, '/'},
      {SDL_SCANCODE_SPACE, ' '},
  };
  for (const auto& [scancode, character] : cases) {
    EXPECT_EQ(make_code_for_scancode(scancode), make_code_for_character(character))
        << SDL_GetScancodeName(scancode);
  }
  // Every letter, not only those sampled above.
  for (int letter = 0; letter < 26; ++letter) {
    // SDL numbers its letter scancodes consecutively from A to Z, so offset 25 pairs
    // SDL_SCANCODE_Z with 'z'.
    const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + letter);
    EXPECT_EQ(make_code_for_scancode(scancode),
              make_code_for_character(static_cast<char>('a' + letter)))
        << static_cast<char>('a' + letter);
  }
}

// Left and right Ctrl share a code, as do the two Alts and the two Enters, but the Shifts must
// stay distinct. The function keys run on from 0x3B, so F10 is 0x3B + 9 = 0x44.
TEST(MakeCodeForScancode, ControlAndFunctionKeys) {
  const std::pair<SDL_Scancode, std::uint8_t> cases[] = {
      {SDL_SCANCODE_ESCAPE, scan::kEsc},
      {SDL_SCANCODE_BACKSPACE, scan::kBackspace},
      {SDL_SCANCODE_TAB, scan::kTab},
      {SDL_SCANCODE_RETURN, scan::kEnter},
      {SDL_SCANCODE_KP_ENTER, scan::kEnter},
      {SDL_SCANCODE_LCTRL, scan::kCtrl},
      {SDL_SCANCODE_RCTRL, scan::kCtrl},
      {SDL_SCANCODE_LSHIFT, scan::kLeftShift},
      {SDL_SCANCODE_RSHIFT, scan::kRightShift},
      {SDL_SCANCODE_LALT, scan::kAlt},
      {SDL_SCANCODE_RALT, scan::kAlt},
      {SDL_SCANCODE_CAPSLOCK, scan::kCapsLock},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F2, 0x3C},
      {SDL_SCANCODE_F3, 0x3D},
      {SDL_SCANCODE_F10, 0x44},
  };
  for (const auto& [scancode, make_code] : cases) {
    EXPECT_EQ(make_code_for_scancode(scancode), make_code) << SDL_GetScancodeName(scancode);
  }
}

// F11 and F12 guard the end of the function-key run, which must stop at F10. Keypad 1 gives
// nothing although keypad Enter is mapped.
TEST(MakeCodeForScancode, KeysThePcKeyboardLacksGiveNothing) {
  // F11 toggles full screen in the window; the others the emulated keyboard does not have.
  for (SDL_Scancode scancode : {SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_KP_1,
                                SDL_SCANCODE_LGUI, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UP}) {
    EXPECT_EQ(make_code_for_scancode(scancode), std::nullopt) << SDL_GetScancodeName(scancode);
  }
}

}  // namespace
}  // namespace kavra::window
