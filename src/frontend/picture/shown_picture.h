#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "frontend/frame_pacer.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/screen_renderer.h"
#include "platform/text_screen.h"

namespace kavra {

// The picture a front-end shows of the text screen, and when it is due: drawn again when
// the screen's version or, with blinking cells, the blink phase has moved on since the
// last draw, and shown when it changed or the surface asked for a redraw, at the rate
// FramePacer allows. The host puts the pixels on its surface.
class ShownPicture {
 public:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // What the host is to do at a time.
  struct Due {
    bool show = false;        // show the picture now, then call shown()
    bool changed = false;     // the pixels changed since the last frame shown
    double frame_s = kNever;  // when a frame the frame rate held back is due
  };

  // `glyphs` must outlive the picture.
  explicit ShownPicture(const Cp437Glyphs& glyphs) : renderer_(glyphs) {}

  // Brings the picture up to date with `screen` at `now_s` if the frame rate allows (or,
  // when `pausing`, at once), and says whether to show it.
  Due due(const TextScreen& screen, double now_s, bool pausing);
  // The picture was shown at `now_s`.
  void shown(double now_s) {
    frames_.shown(now_s);
    needs_redraw_ = false;
  }
  // The surface lost what it showed (resized, cleared): show the picture again.
  void redraw() { needs_redraw_ = true; }

  // When the blink phase next turns after `now_s` where a cell blinks, else never.
  double next_blink_turn_s(double now_s) const;
  // Pixels as 0x00RRGGBB, ScreenRenderer::kWidth x kHeight.
  const std::vector<std::uint32_t>& pixels() const { return renderer_.pixels(); }

 private:
  ScreenRenderer renderer_;
  FramePacer frames_;
  std::uint64_t shown_version_ = ~std::uint64_t{0};
  bool shown_blink_phase_ = true;
  bool needs_redraw_ = true;
};

}  // namespace kavra
