#pragma once

#include <optional>
#include <string>

#include "audio/sound_facts.h"

namespace kavra {

// Asks the PulseAudio server that SDL's pulseaudio driver would reach (PULSE_SERVER, or the
// user's own) for the latency of this process's playback stream: the stream's buffer plus
// its sink's latency. Nothing when no server answers within `timeout_ms`, the process has
// no stream there, or the server tells 0 for both (PipeWire's PulseAudio layer does).
// Never starts a server.
std::optional<ServerLatency> pulse_stream_latency(int process_id, int timeout_ms);

}  // namespace kavra
