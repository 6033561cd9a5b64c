#include "audio/latency_request.h"

#include <algorithm>
#include <cstdlib>

namespace kavra {

namespace {

constexpr int kMostTwoBufferRequest_ms = 6;

}  // namespace

LatencyRequests latency_requests_for(int buffer_frames, int sample_rate_hz,
                                     const EnvironmentLookup& lookup) {
  const auto whole_ms = [sample_rate_hz](int frames) {
    return (frames * 1000 + sample_rate_hz - 1) / sample_rate_hz;
  };
  // PulseAudio plays what it holds while the client writes its next buffer: asked for one
  // buffer, it holds little more, and a callback a fraction of a period late lets the sink
  // run dry. Two buffers leave the client one of slack, up to the 6 ms the default
  // 256-frame buffer is asked for; never less than one buffer.
  const int pulse_ms = std::max(whole_ms(buffer_frames),
                                std::min(whole_ms(2 * buffer_frames), kMostTwoBufferRequest_ms));
  const std::vector<LatencyRequest> all = {
      {"PIPEWIRE_LATENCY", std::to_string(buffer_frames) + "/" + std::to_string(sample_rate_hz)},
      {"PULSE_LATENCY_MSEC", std::to_string(pulse_ms)},
      {"SDL_AUDIO_SAMPLES", std::to_string(buffer_frames)},
  };
  LatencyRequests requests;
  for (const LatencyRequest& request : all) {
    if (const std::optional<std::string> users = lookup(request.name)) {
      requests.users_own.push_back({request.name, *users});
    } else {
      requests.to_set.push_back(request);
    }
  }
  return requests;
}

LatencyRequests request_server_latency(int buffer_frames, int sample_rate_hz) {
  const EnvironmentLookup from_environment =
      [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  LatencyRequests requests = latency_requests_for(buffer_frames, sample_rate_hz, from_environment);
  for (const LatencyRequest& request : requests.to_set) {
    setenv(request.name.c_str(), request.value.c_str(), 0);
  }
  return requests;
}

}  // namespace kavra
