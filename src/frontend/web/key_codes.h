#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kavra::web {

// A physical key as a browser names it (KeyboardEvent.code) and its set-1 make code.
struct KeyCode {
  std::string_view code;
  std::uint8_t make_code = 0;
};

// Every key of the emulated keyboard by KeyboardEvent.code. The code names the key's place
// on a US keyboard whatever layout the user has ("KeyZ" is the key left of "KeyX" on a
// German keyboard too), so a layout never moves a note.
std::span<const KeyCode> key_codes();

// The make code of the key named `code`; nullopt for keys the emulated keyboard lacks.
std::optional<std::uint8_t> make_code_for_key_code(std::string_view code);

}  // namespace kavra::web
