#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

namespace kavra::window {

// `utf8` in ISO Latin-1, the encoding of an X window's STRING properties: characters past
// Latin-1 as ASCII look-alikes (dashes as '-', curly quotes straight), else '?'; so are the
// bytes of a broken sequence.
std::string latin1_title(std::string_view utf8);

// Sets the window's title from `title` (UTF-8). On X11 SDL converts the title through the C
// library's locale, which the program leaves at "C": WM_NAME would get the UTF-8 bytes as
// Latin-1 text and _NET_WM_NAME would keep the old title. So both are set here, in every
// locale alike: _NET_WM_NAME as UTF8_STRING and WM_NAME as Latin-1 STRING.
void set_window_title(SDL_Window* window, std::string_view title);

}  // namespace kavra::window
