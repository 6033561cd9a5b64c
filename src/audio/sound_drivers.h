#pragma once

#include <optional>
#include <string_view>

#include "audio/sound_facts.h"

namespace kavra {

// What KAVRA knows of one audio driver: how its stream is opened, whether a device it lost
// comes back, and how the latency of KAVRA's stream is learnt. One row each; the drivers
// SDL has and KAVRA knows nothing particular of share the last.
struct SoundDriver {
  enum class Opens : unsigned char {
    kSdl,            // through SDL's driver of that name
    kOwnJackClient,  // KAVRA's own JACK client (SDL has no jack driver here)
  };
  enum class Latency : unsigned char {
    kNotReported,  // the driver tells nothing
    kFromStream,   // the open stream holds it; asking costs no round trip
    kAskServer,    // asked of the server with `ask_server`
  };

  std::string_view name;  // as SDL_AUDIODRIVER and SDL name it; empty for the last row
  Opens opens;
  bool comes_back;  // a device lost during play is opened again once it is back
  Latency latency;
  // The server's report for the stream of process `process_id`, for kAskServer.
  std::optional<ServerLatency> (*ask_server)(int process_id, int timeout_ms);
};

// The row of the driver named `name` (as SDL names its drivers, letters in any case).
const SoundDriver& sound_driver(std::string_view name);

}  // namespace kavra
