/*
 * Decides whether a window should be made for OpenGL: window_wants_opengl gathers what the X
 * server offers, and draws_on_a_gpu judges it together with one environment variable, making no X
 * calls itself.
 */
#include "frontend/window/display_opengl.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

// Last: X11's headers define macros (None, Bool) that clash with ordinary names.
#include <X11/Xlib.h>

namespace kavra::window {
namespace {

bool has_extension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

}  // namespace

bool draws_on_a_gpu(const DisplayGlExtensions& extensions, const char* always_software) {
  // Mesa takes any value but "0" and "false" as yes.
  const bool software_asked_for = always_software != nullptr &&
                                  std::strcmp(always_software, "0") != 0 &&
                                  SDL_strcasecmp(always_software, "false") != 0;
  if (!extensions.glx) return false;
  // Tested before the variable counts: with LIBGL_ALWAYS_SOFTWARE=1, GLX plus NV-GLX still gives
  // true, while GLX plus DRI3 alone gives false.
  if (extensions.nvidia_glx) return true;
  return extensions.direct && !software_asked_for;
}

bool window_wants_opengl() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || SDL_strcasecmp(driver, "x11") != 0) return true;
  Display* display = XOpenDisplay(nullptr);
  // A server that cannot be asked gives the same answer as a driver other than X11.
  if (display == nullptr) return true;
  DisplayGlExtensions extensions;
  extensions.glx = has_extension(display, "GLX");
  extensions.direct = has_extension(display, "DRI3") || has_extension(display, "DRI2");
  extensions.nvidia_glx = has_extension(display, "NV-GLX");
  // The answers are plain bools by now, so the connection can close before they are judged.
  XCloseDisplay(display);
  return draws_on_a_gpu(extensions, std::getenv("LIBGL_ALWAYS_SOFTWARE"));
}

}  // namespace kavra::window
