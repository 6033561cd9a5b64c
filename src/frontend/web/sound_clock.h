#pragma once

#include <cstdint>
#include <optional>

namespace kavra::web {

// The speaker's sample clock on a web page: the audio context's own frame clock
// while the context runs, so notes start and end as the sound is heard, and the host's
// clock before the first gesture lets it run (or if it stops), so the organ keeps time
// meanwhile. Counts 48 kHz frames and never goes back.
class SoundClock {
 public:
  // The frame the generator should have reached at host time `now_s`, given the audio
  // context's time (seconds of sound it has rendered) when it runs, nullopt when not.
  std::uint64_t frame_at(double now_s, std::optional<double> context_time_s);

  // Where the frame `frame` of the generator falls on the audio context's clock, in
  // 48 kHz frames since the context began.
  std::int64_t context_frame(std::uint64_t frame) const {
    return static_cast<std::int64_t>(frame) + context_offset_;
  }
  bool on_context_clock() const { return on_context_; }

 private:
  std::uint64_t frame_ = 0;
  bool on_context_ = false;
  std::int64_t context_offset_ = 0;  // context frame minus generator frame
  double host_offset_ = 0;           // generator frame minus host frames, off the context
};

}  // namespace kavra::web
