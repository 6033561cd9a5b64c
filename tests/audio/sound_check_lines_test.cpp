// The sound check tells only what applies to the driver it got: the latency requests go to
// SDL's drivers and the servers behind them; JACK's period is the server's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_facts.h"

namespace kavra {
namespace {

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

TEST(SoundCheckLines, LatencyRequestsAndTheBufferAskedForOnlyWhereTheyApply) {
  const struct {
    const char* driver;
    bool requests_apply;
  } cases[] = {
      {"pulseaudio", true}, {"pipewire", true}, {"alsa", true}, {"disk", true}, {"jack", false},
  };
  for (const auto& c : cases) {
    SoundFacts facts;
    facts.driver = c.driver;
    facts.device = "device";
    facts.sample_rate_hz = 48000;
    facts.buffer_frames = 1024;
    facts.requested_frames = 256;
    facts.latency_requests_set = {"PIPEWIRE_LATENCY=256/48000"};
    const std::vector<std::string> lines = sound_check_lines(facts);
    EXPECT_EQ(has_line_starting(lines, "latency requests: "), c.requests_apply) << c.driver;
    EXPECT_EQ(has_line_starting(lines, "buffer: 1024 frames (21.33 ms), asked for 256"),
              c.requests_apply)
        << c.driver;
    EXPECT_TRUE(has_line_starting(lines, "buffer: 1024 frames (21.33 ms)")) << c.driver;
    EXPECT_TRUE(has_line_starting(lines, "latency: ")) << c.driver;
  }
}

}  // namespace
}  // namespace kavra
