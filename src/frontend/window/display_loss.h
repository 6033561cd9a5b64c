#pragma once

#include <SDL.h>

#include <atomic>

namespace kavra::window {

// Notes that the X display under a window was lost (its server ended, the connection
// dropped), so that play ends by the way out like any other end. Xlib's own answer to a lost
// connection is a line of its own and exit(): here its I/O error handler says nothing and
// returns, and the display's exit handler notes the loss and returns, after which Xlib's
// calls on that display do nothing. Both hooks stay set for the rest of the process; once
// this is gone the exit handler only returns. On other video drivers nothing is watched.
class DisplayLoss {
 public:
  explicit DisplayLoss(SDL_Window* window);
  ~DisplayLoss();
  DisplayLoss(const DisplayLoss&) = delete;
  DisplayLoss& operator=(const DisplayLoss&) = delete;

  bool lost() const { return lost_.load(std::memory_order_relaxed); }

 private:
  void* display_ = nullptr;  // the X display watched, if any
  std::atomic<bool> lost_{false};
};

}  // namespace kavra::window
