#pragma once

#include <optional>

#include "audio/sound_facts.h"

namespace kavra {

// Asks the PipeWire server that SDL's pipewire driver would reach (PIPEWIRE_REMOTE, or the
// user's own) for the latency of this process's playback stream, as its profiler tells it
// for the graph cycle the stream runs in: one quantum (the frames the graph processes at
// each cycle, which the stream fills at once) plus the delay its driver, the sink, reports.
// Nothing when no server answers within `timeout_ms`, the process has no stream there or
// the server runs without its profiler module. Never starts a server.
std::optional<ServerLatency> pipewire_stream_latency(int process_id, int timeout_ms);

}  // namespace kavra
