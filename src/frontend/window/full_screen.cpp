#include "frontend/window/full_screen.h"

// Last: X11's headers define macros (None, Bool) that clash with ordinary names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kavra::window {
namespace {

// Errors from asking about a window that is gone (a window manager that ended leaves its
// check window's id behind) are expected and ignored, not fatal.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The first window id in `property` of `window`, or 0.
Window window_property(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Window found = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &left, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    found = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Whether `atom` is among the atoms in `property` of `window`.
bool lists_atom(Display* display, Window window, Atom property, Atom atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  bool listed = false;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &left, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count && !listed; ++i) listed = atoms[i] == atom;
  }
  if (data != nullptr) XFree(data);
  return listed;
}

// EWMH: a window manager names its check window on the root window and on that window
// itself, and lists the states it supports on the root window.
bool ewmh_full_screen(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (check == 0 || supported == 0 || full_screen == 0) return false;
  const Window root = DefaultRootWindow(display);
  XSync(display, False);
  int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_x_error);
  const Window manager = window_property(display, root, check);
  const bool alive = manager != 0 && window_property(display, manager, check) == manager;
  XSync(display, False);
  XSetErrorHandler(before);
  return alive && lists_atom(display, root, supported, full_screen);
}

}  // namespace

bool window_manager_gives_full_screen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return true;
  if (info.subsystem != SDL_SYSWM_X11) return true;
  return ewmh_full_screen(info.info.x11.display);
}

void FullScreenToggle::toggle() {
  if (!managed_) managed_ = window_manager_gives_full_screen(window_);
  if (*managed_) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if (windowed_) {
    SDL_SetWindowSize(window_, windowed_->w, windowed_->h);
    SDL_SetWindowPosition(window_, windowed_->x, windowed_->y);
    windowed_.reset();
    return;
  }
  SDL_Rect display;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return;
  SDL_Rect where;
  SDL_GetWindowPosition(window_, &where.x, &where.y);
  SDL_GetWindowSize(window_, &where.w, &where.h);
  windowed_ = where;
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
}

}  // namespace kavra::window
