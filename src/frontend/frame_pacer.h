#pragma once

#include <limits>

namespace kavra {

// How often the terminal and window front-ends show a changed picture: at most
// kFramesPerSecond a second, so a burst of changes costs one frame, except that a picture
// the program pauses on (it waits in the host) is shown at once.
class FramePacer {
 public:
  static constexpr double kFramesPerSecond = 250;

  // Whether a changed picture may be shown at `now_s`. One held back is owed until shown.
  bool may_show(double now_s, bool pausing) {
    if (pausing || last_frame_s_ < 0 || now_s >= next_frame_s()) return true;
    owed_ = true;
    return false;
  }
  // A frame was shown at `now_s`.
  void shown(double now_s) {
    last_frame_s_ = now_s;
    owed_ = false;
  }
  // The earliest time of the next frame.
  double next_frame_s() const { return last_frame_s_ + 1 / kFramesPerSecond; }
  // When the frame held back may be shown; infinity when none is owed.
  double owed_frame_s() const {
    return owed_ ? next_frame_s() : std::numeric_limits<double>::infinity();
  }

 private:
  double last_frame_s_ = -1;  // none yet
  bool owed_ = false;
};

}  // namespace kavra
