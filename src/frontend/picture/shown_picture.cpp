/*
 * Decides whether a frame is due by comparing the screen's version and the blink phase with those
 * last rendered, then asking the frame pacer before any rendering.
 */
#include "frontend/picture/shown_picture.h"

#include "frontend/vga_look.h"

namespace kavra {

ShownPicture::Due ShownPicture::due(const TextScreen& screen, double now_s, bool pausing) {
  const bool blink_phase = blinking_characters_shown(now_s);
  const bool look_may_change =
      screen.version() != shown_version_ ||
      (renderer_.has_blinking_cells() && blink_phase != shown_blink_phase_);
  if (!look_may_change && !needs_redraw_) return {};
  // Returning before the version and phase are recorded keeps the change pending for a later call.
  if (!frames_.may_show(now_s, pausing)) return {.frame_s = frames_.next_frame_s()};
  bool changed = false;
  if (look_may_change) {
    changed = renderer_.render(screen, blink_phase);
    shown_version_ = screen.version();
    shown_blink_phase_ = blink_phase;
  }
  return {.show = changed || needs_redraw_, .changed = changed};
}

double ShownPicture::next_blink_turn_s(double now_s) const {
  return renderer_.has_blinking_cells() ? kavra::next_blink_turn_s(now_s) : kNever;
}

}  // namespace kavra
