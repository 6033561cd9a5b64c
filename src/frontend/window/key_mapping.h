#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace kavra::window {

// The PC scan code set 1 make code of the physical key at SDL scancode `scancode`, by its
// position on a US keyboard (whatever layout the desktop uses); nullopt for keys the
// emulated keyboard does not have. The right Ctrl and Alt count as Ctrl and Alt, the
// keypad's Enter as Enter.
std::optional<std::uint8_t> make_code_for_scancode(SDL_Scancode scancode);

}  // namespace kavra::window
