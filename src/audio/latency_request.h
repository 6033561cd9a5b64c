#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavra {

// One environment variable through which a sound server is asked for a buffer size.
struct LatencyRequest {
  std::string name;
  std::string value;
  std::string text() const { return name + "=" + value; }
};

// Looks an environment variable up: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The servers' latency requests, split into those to set and those the user has set
// (to anything, even ""), with the user's values.
struct LatencyRequests {
  std::vector<LatencyRequest> to_set;
  std::vector<LatencyRequest> users_own;
};

// The requests that match a device buffer of `buffer_frames` at `sample_rate_hz`:
// PipeWire's PIPEWIRE_LATENCY ("frames/rate"), PulseAudio's PULSE_LATENCY_MSEC (two
// buffers up to 6 ms, never less than one, in whole milliseconds rounded up) and SDL's
// SDL_AUDIO_SAMPLES. JACK has none: its period is the server's own.
LatencyRequests latency_requests_for(int buffer_frames, int sample_rate_hz,
                                     const EnvironmentLookup& lookup);

// Sets the requests to set in this process's environment, before SDL opens the device;
// returns them with the user's own.
LatencyRequests request_server_latency(int buffer_frames, int sample_rate_hz);

}  // namespace kavra
