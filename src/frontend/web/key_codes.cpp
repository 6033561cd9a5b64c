/*
 * Maps the browser's names of physical keys to make codes through one constant table. The page's
 * start-up walks the whole table to tell the page each key, and the lookup searches the same
 * table, so both agree on which keys exist.
 */
#include "frontend/web/key_codes.h"

#include <array>

#include "platform/scan_codes.h"

namespace kavra::web {
namespace {

// First keys of runs whose make codes follow each other from left to right on the keyboard. The
// offsets below therefore count places in a row, not letters of the alphabet: E is kQ + 2, the
// third key of its row.
constexpr std::uint8_t kF1 = scan::kF1;
constexpr std::uint8_t kQ = scan::kQ;
constexpr std::uint8_t kA = scan::kA;
constexpr std::uint8_t kZ = scan::kZ;

// Names are unique but make codes are not: both Enter keys share one, as do the two Ctrl and the
// two Alt keys, while the Shift keys stay apart. A make code therefore does not always lead back
// to a single name. The array's size follows from its entries, and a constant sum too large for a
// byte would not compile within the braces.
constexpr std::array kKeyCodes = {
    KeyCode{"Escape", scan::kEsc},
    KeyCode{"Digit1", scan::k1},
    KeyCode{"Digit2", scan::k1 + 1},
    KeyCode{"Digit3", scan::k1 + 2},
    KeyCode{"Digit4", scan::k1 + 3},
    KeyCode{"Digit5", scan::k1 + 4},
    KeyCode{"Digit6", scan::k1 + 5},
    KeyCode{"Digit7", scan::k1 + 6},
    KeyCode{"Digit8", scan::k1 + 7},
    KeyCode{"Digit9", scan::k1 + 8},
    KeyCode{"Digit0", scan::k0},
    KeyCode{"Minus", scan::kMinus},
    KeyCode{"Equal", scan::kEquals},
    KeyCode{"Backspace", scan::kBackspace},
    KeyCode{"Tab", scan::kTab},
    KeyCode{"KeyQ", kQ},
    KeyCode{"KeyW", kQ + 1},
    KeyCode{"KeyE", kQ + 2},
    KeyCode{"KeyR", kQ + 3},
    KeyCode{"KeyT", kQ + 4},
    KeyCode{"KeyY", kQ + 5},
    KeyCode{"KeyU", kQ + 6},
    KeyCode{"KeyI", kQ + 7},
    KeyCode{"KeyO", kQ + 8},
    KeyCode{"KeyP", kQ + 9},
    KeyCode{"BracketLeft", scan::kLeftBracket},
    KeyCode{"BracketRight", scan::kRightBracket},
    KeyCode{"Enter", scan::kEnter},
    KeyCode{"NumpadEnter", scan::kEnter},
    KeyCode{"ControlLeft", scan::kCtrl},
    KeyCode{"ControlRight", scan::kCtrl},
    KeyCode{"KeyA", kA},
    KeyCode{"KeyS", kA + 1},
    KeyCode{"KeyD", kA + 2},
    KeyCode{"KeyF", kA + 3},
    KeyCode{"KeyG", kA + 4},
    KeyCode{"KeyH", kA + 5},
    KeyCode{"KeyJ", kA + 6},
    KeyCode{"KeyK", kA + 7},
    KeyCode{"KeyL", kA + 8},
    KeyCode{"Semicolon", scan::kSemicolon},
    KeyCode{"Quote", scan::kApostrophe},
    KeyCode{"Backquote", scan::kGrave},
    KeyCode{"ShiftLeft", scan::kLeftShift},
    // On an ISO keyboard the key beside Enter ('#' on a UK one) has this code too.
    KeyCode{"Backslash", scan::kBackslash},
    KeyCode{"KeyZ", kZ},
    KeyCode{"KeyX", kZ + 1},
    KeyCode{"KeyC", kZ + 2},
    KeyCode{"KeyV", kZ + 3},
    KeyCode{"KeyB", kZ + 4},
    KeyCode{"KeyN", kZ + 5},
    KeyCode{"KeyM", kZ + 6},
    KeyCode{"Comma", scan::kComma},
    KeyCode{"Period", scan::kPeriod},
    KeyCode{"Slash", scan::kSlash},
    KeyCode{"ShiftRight", scan::kRightShift},
    KeyCode{"AltLeft", scan::kAlt},
    KeyCode{"AltRight", scan::kAlt},
    KeyCode{"Space", scan::kSpace},
    KeyCode{"CapsLock", scan::kCapsLock},
    KeyCode{"F1", kF1},
    KeyCode{"F2", kF1 + 1},
    KeyCode{"F3", kF1 + 2},
    KeyCode{"F4", kF1 + 3},
    KeyCode{"F5", kF1 + 4},
    KeyCode{"F6", kF1 + 5},
    KeyCode{"F7", kF1 + 6},
    KeyCode{"F8", kF1 + 7},
    KeyCode{"F9", kF1 + 8},
    KeyCode{"F10", scan::kF10},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const KeyCode> key_codes() {
  return kKeyCodes;
}

// Compares the whole name, case included, entry by entry: "Digit3" gives scan::k1 + 2, while "F11"
// or "digit3" matches no entry and gives nothing.
std::optional<std::uint8_t> make_code_for_key_code(std::string_view code) {
  for (const KeyCode& key : kKeyCodes) {
    if (key.code == code) return key.make_code;
  }
  return std::nullopt;
}

}  // namespace kavra::web
