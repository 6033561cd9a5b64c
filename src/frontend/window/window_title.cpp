/*
 * Reduces UTF-8 text to ISO Latin-1 and titles a window with both forms. The conversion eats the
 * text from the front, one code point at a time, and each becomes exactly one byte. The title goes
 * to SDL first; on X11 the two name properties are then replaced directly, while on other systems
 * SDL's call is all that happens.
 */
#include "frontend/window/window_title.h"

#include <cstdint>

// Last: X11's headers define macros (None, Bool) that clash with ordinary names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kavra::window {
namespace {

// The code point that begins `text`, taking its bytes off; a broken sequence gives one
// byte as U+FFFD.
char32_t take_code_point(std::string_view& text) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto lead = static_cast<unsigned char>(text[0]);
  // 0x80 to 0xC1 cannot begin a valid sequence (continuation bytes and overlong forms), nor can
  // 0xF5 and up, which would pass U+10FFFF; they get length 0.
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > text.size()) {
    text.remove_prefix(1);
    return kReplacement;
  }
  // The mask keeps the lead's payload bits: for E2 80 93 it is 0x0F, giving 2, then 0x80, then
  // 0x2013, an en dash.
  char32_t c = length == 1 ? lead : static_cast<char32_t>(lead & (0x7Fu >> length));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      // Drops the lead alone, so the byte that broke the sequence is read afresh: E2 41 42 ends up
      // as "?AB".
      text.remove_prefix(1);
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return c;
}

char latin1_of(char32_t c) {
  if (c <= 0xFF) return static_cast<char>(static_cast<unsigned char>(c));
  switch (c) {
    case U'\u2010':
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2015':
    case U'\u2212':
      return '-';
    case U'\u2018':
    case U'\u2019':
      return '\'';
    case U'\u201C':
    case U'\u201D':
      return '"';
    default:
      return '?';
  }
}

void set_text_property(Display* display, Window window, Atom property, Atom type,
                       const std::string& text) {
  XChangeProperty(display, window, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

}  // namespace

std::string latin1_title(std::string_view utf8) {
  std::string latin1;
  while (!utf8.empty()) latin1 += latin1_of(take_code_point(utf8));
  return latin1;
}

void set_window_title(SDL_Window* window, std::string_view title) {
  const std::string utf8(title);
  // Must come before the property changes below, or SDL's own conversion would overwrite them.
  SDL_SetWindowTitle(window, utf8.c_str());
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the version.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window x_window = info.info.x11.window;
  set_text_property(display, x_window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), utf8);
  set_text_property(display, x_window, XA_WM_NAME, XA_STRING, latin1_title(utf8));
  // Xlib buffers requests; this sends them now.
  XFlush(display);
}

}  // namespace kavra::window
