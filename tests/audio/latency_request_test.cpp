// The sound servers are asked for the buffer KAVRA uses, in each server's own terms, but
// never over what the user asked for.

#include "audio/latency_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace kavra {
namespace {

struct Case {
  int frames;
  std::map<std::string, std::string> users;  // what the user has set
  std::vector<std::string> to_set;
  std::vector<std::string> users_own;
};

std::vector<std::string> texts(const std::vector<LatencyRequest>& requests) {
  std::vector<std::string> texts;
  for (const LatencyRequest& request : requests) texts.push_back(request.text());
  return texts;
}

TEST(LatencyRequests, MatchTheBufferAndLeaveWhatTheUserSetAlone) {
  const std::vector<Case> cases = {
      {256,
       {},
       {"PIPEWIRE_LATENCY=256/48000", "PULSE_LATENCY_MSEC=6", "SDL_AUDIO_SAMPLES=256"},
       {}},
      // Two buffers, 2.67 ms, rounded up: a buffer of slack for a late callback.
      {64, {}, {"PIPEWIRE_LATENCY=64/48000", "PULSE_LATENCY_MSEC=3", "SDL_AUDIO_SAMPLES=64"}, {}},
      // Two buffers are 5.33 ms: as much as 256 frames are asked for.
      {128,
       {},
       {"PIPEWIRE_LATENCY=128/48000", "PULSE_LATENCY_MSEC=6", "SDL_AUDIO_SAMPLES=128"},
       {}},
      // A large buffer gets no slack beyond 6 ms: one buffer is plenty.
      {480,
       {},
       {"PIPEWIRE_LATENCY=480/48000", "PULSE_LATENCY_MSEC=10", "SDL_AUDIO_SAMPLES=480"},
       {}},
      {128,
       {{"PULSE_LATENCY_MSEC", "40"}},
       {"PIPEWIRE_LATENCY=128/48000", "SDL_AUDIO_SAMPLES=128"},
       {"PULSE_LATENCY_MSEC=40"}},
      // Set to nothing is set too: the user chose the server's own default.
      {256,
       {{"PIPEWIRE_LATENCY", ""}, {"SDL_AUDIO_SAMPLES", "1024"}},
       {"PULSE_LATENCY_MSEC=6"},
       {"PIPEWIRE_LATENCY=", "SDL_AUDIO_SAMPLES=1024"}},
  };
  for (const Case& c : cases) {
    const LatencyRequests requests = latency_requests_for(
        c.frames, 48000, [&](std::string_view name) -> std::optional<std::string> {
          const auto found = c.users.find(std::string(name));
          if (found == c.users.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(texts(requests.to_set), c.to_set) << c.frames << " frames";
    EXPECT_EQ(texts(requests.users_own), c.users_own) << c.frames << " frames";
  }
}

TEST(LatencyRequests, AreSetInTheEnvironmentOnlyWhereTheUserSetNothing) {
  unsetenv("PIPEWIRE_LATENCY");
  unsetenv("SDL_AUDIO_SAMPLES");
  setenv("PULSE_LATENCY_MSEC", "25", 1);
  const LatencyRequests requests = request_server_latency(128, 48000);
  EXPECT_STREQ(std::getenv("PIPEWIRE_LATENCY"), "128/48000");
  EXPECT_STREQ(std::getenv("SDL_AUDIO_SAMPLES"), "128");
  EXPECT_STREQ(std::getenv("PULSE_LATENCY_MSEC"), "25");
  EXPECT_EQ(texts(requests.users_own), std::vector<std::string>{"PULSE_LATENCY_MSEC=25"});
  unsetenv("PIPEWIRE_LATENCY");
  unsetenv("SDL_AUDIO_SAMPLES");
  unsetenv("PULSE_LATENCY_MSEC");
}

}  // namespace
}  // namespace kavra
