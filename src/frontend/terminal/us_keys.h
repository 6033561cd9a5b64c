#pragma once

#include <cstdint>
#include <optional>

namespace kavra::terminal {

// A key of the US PC keyboard and whether Shift is down for the character it typed.
struct TypedKey {
  std::uint8_t make_code = 0;
  bool shift = false;
  bool operator==(const TypedKey&) const = default;
};

// The key (and Shift) that types the ASCII character `c` on the US layout: 'Z' is Z with
// Shift, '!' is 1 with Shift. Controls and characters without a key give nothing.
std::optional<TypedKey> key_for_character(char32_t c);

// The make code of a kitty keyboard protocol key code: the unshifted character of a text
// key, 27 Esc, 13 Enter, 9 Tab, 127 Backspace, or a functional key's private-use code
// (the modifier keys and Caps Lock). Keys the emulated keyboard lacks give nothing.
std::optional<std::uint8_t> make_code_for_kitty_key(std::uint32_t code);

// The make code of function key F`number` (1..10); nothing for F11 and beyond, which the
// emulated keyboard lacks.
std::optional<std::uint8_t> make_code_for_function_key(int number);

}  // namespace kavra::terminal
