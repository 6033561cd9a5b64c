/*
 * Asks a PulseAudio server for its list of sink inputs and takes the figures of the first that
 * belongs to the given process and has any. The calling thread turns a private main loop by hand,
 * which bounds the wait, and the callback returns its result through a Query on that thread's
 * stack.
 */
#include "audio/pulse_stream_latency.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>

namespace kavra {

namespace {

// The query's state, shared with libpulse's callbacks on this thread's main loop.
struct Query {
  // Held as text because the property list gives the id as a string.
  std::string process_id;
  bool done = false;
  std::optional<ServerLatency> found;
};

// Called for each stream, then once more with `end_of_list` set: above zero at the end, below zero
// on an error. Both finish the query.
void take_sink_input(pa_context*, const pa_sink_input_info* info, int end_of_list, void* data) {
  auto* query = static_cast<Query*>(data);
  if (end_of_list != 0 || info == nullptr) {
    query->done = true;
    return;
  }
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (pid == nullptr || query->process_id != pid || query->found) return;
  // PipeWire's PulseAudio layer answers 0 for both for every stream: that is no figure.
  if (info->buffer_usec == 0 && info->sink_usec == 0) return;
  ServerLatency latency;
  // Microseconds to milliseconds: 5333 becomes 5.333.
  latency.buffer_ms = static_cast<double>(info->buffer_usec) / 1000.0;
  latency.device_ms = static_cast<double>(info->sink_usec) / 1000.0;
  latency.buffer_name = "stream buffer";
  latency.device_name = "sink";
  query->found = latency;
}

}  // namespace

std::optional<ServerLatency> pulse_stream_latency(int process_id, int timeout_ms) {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return std::nullopt;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kavra sound check");
  Query query;
  query.process_id = std::to_string(process_id);
  pa_operation* operation = nullptr;
  if (context != nullptr &&
      pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!query.done && std::chrono::steady_clock::now() < give_up) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      // The list can be asked for only once the context is ready; the null check keeps later turns
      // from asking again.
      if (state == PA_CONTEXT_READY && operation == nullptr) {
        operation = pa_context_get_sink_input_info_list(context, take_sink_input, &query);
        if (operation == nullptr) break;
      }
      // Waits at most 10 ms for the server, so the time-out holds.
      if (pa_mainloop_prepare(loop, 10000) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
  }
  // After a time-out the request may still be pending; cancelling it keeps the callback from being
  // called with `query`.
  if (operation != nullptr) {
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
  if (context != nullptr) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return query.found;
}

}  // namespace kavra
