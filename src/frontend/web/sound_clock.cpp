#include "frontend/web/sound_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/hardware_rates.h"

namespace kavra::web {

std::uint64_t SoundClock::frame_at(double now_s, std::optional<double> context_time_s) {
  double target = 0;
  if (context_time_s) {
    const auto context_frames = std::llround(*context_time_s * kSampleRate_hz);
    // Joining the context's clock: the generator goes on from where the host's clock has
    // brought it, so no time passes twice and none is lost.
    if (!on_context_) {
      const auto host_frames = static_cast<std::uint64_t>(
          std::max(0.0, std::floor(now_s * kSampleRate_hz) + host_offset_));
      frame_ = std::max(frame_, host_frames);
      context_offset_ = context_frames - static_cast<std::int64_t>(frame_);
    }
    on_context_ = true;
    target = static_cast<double>(context_frames - context_offset_);
  } else {
    const double host_frames = std::floor(now_s * kSampleRate_hz);
    if (on_context_) host_offset_ = static_cast<double>(frame_) - host_frames;
    on_context_ = false;
    target = host_frames + host_offset_;
  }
  if (target > static_cast<double>(frame_)) frame_ = static_cast<std::uint64_t>(target);
  return frame_;
}

}  // namespace kavra::web
