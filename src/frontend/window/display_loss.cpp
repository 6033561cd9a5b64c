#include "frontend/window/display_loss.h"

#include <SDL_syswm.h>
// Last: X11's headers define macros (None, Bool) that clash with ordinary names.
#include <X11/Xlib.h>

namespace kavra::window {
namespace {

// Xlib calls the exit handler after this returns; the loss is told by KAVRA's way out.
int say_nothing(Display*) {
  return 0;
}

void note_loss(Display*, void* lost) {
  if (lost != nullptr) static_cast<std::atomic<bool>*>(lost)->store(true);
}

}  // namespace

DisplayLoss::DisplayLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  display_ = display;
  XSetIOErrorHandler(say_nothing);
  XSetIOErrorExitHandler(display, note_loss, &lost_);
}

DisplayLoss::~DisplayLoss() {
  if (display_ != nullptr) {
    XSetIOErrorExitHandler(static_cast<Display*>(display_), note_loss, nullptr);
  }
}

}  // namespace kavra::window
