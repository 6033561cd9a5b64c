#pragma once

#include <SDL.h>

#include <optional>

namespace kavra::window {

// Whether a window manager on this display puts windows in full screen when asked (SDL's
// full-screen modes ask it). On X11 only an EWMH window manager that lists
// _NET_WM_STATE_FULLSCREEN does; without one SDL believes the window covers the screen
// while it keeps its size. Other video drivers do it themselves: true.
bool window_manager_gives_full_screen(SDL_Window* window);

// F11's full screen for one window: SDL's own where a window manager gives it; else the
// window itself moved and sized to cover its display (with no window manager nothing frames
// or moves it), and put back where it was on the second press.
class FullScreenToggle {
 public:
  explicit FullScreenToggle(SDL_Window* window) : window_(window) {}
  // Goes into full screen, or out of it.
  void toggle();

 private:
  SDL_Window* window_;
  std::optional<bool> managed_;       // asked of the display on the first press
  std::optional<SDL_Rect> windowed_;  // where the window was before it covered the screen
};

}  // namespace kavra::window
