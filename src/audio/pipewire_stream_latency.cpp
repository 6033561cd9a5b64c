/*
 * Finds the latency of one process's playback stream by querying a PipeWire server over a private
 * loop that the calling thread turns itself. The registry listing yields the process's clients,
 * the playback nodes and the profiler's id; the answer to a sync marks that listing as complete,
 * and only then is the profiler bound. Each profile that arrives is searched for a driver whose
 * cycle included one of the process's nodes, and the first match ends the wait. The callbacks
 * share one Query on the caller's stack and run on its thread, so it needs no lock.
 */
#include "audio/pipewire_stream_latency.h"

// libpipewire's method calls (pw_core_add_listener, pw_registry_bind, ...) are macros built
// on GNU statement expressions; clang flags each use in this file.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/dict.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace kavra {

namespace {

// The query's state, shared with libpipewire's callbacks on this thread's loop.
struct Query {
  std::string process_id;
  pw_registry* registry = nullptr;
  std::set<std::uint32_t> our_clients;                  // clients of this process
  // Streams of every client are kept, because a node may be announced before the client that owns
  // it; take_profile picks out ours.
  std::map<std::uint32_t, std::uint32_t> node_clients;  // playback stream node -> its client
  // SPA_ID_INVALID means that no profiler has been announced.
  std::uint32_t profiler_id = SPA_ID_INVALID;
  // The number pw_core_sync returned, by which core_done knows its own answer.
  int sync_seq = -1;
  bool listed = false;  // the registry's first listing is complete
  pw_proxy* profiler = nullptr;
  // Kept here rather than in core_done because the listener holds a pointer to this table for as
  // long as it is attached.
  pw_profiler_events profiler_events{};
  spa_hook profiler_listener{};
  std::optional<ServerLatency> found;
  // Ends the wait before the time-out when no answer can come.
  bool failed = false;
};

// A missing dictionary and a missing key both give an empty string, so callers can compare the
// result without a null check.
std::string lookup(const spa_dict* props, const char* key) {
  const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
  return value != nullptr ? value : "";
}

// Sorts each announced global by its type. It stays attached after the first listing, so clients
// and streams that appear later are noted too.
void take_global(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                 const spa_dict* props) {
  auto* query = static_cast<Query*>(data);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
    if (lookup(props, PW_KEY_SEC_PID) == query->process_id) query->our_clients.insert(id);
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    if (lookup(props, PW_KEY_MEDIA_CLASS) == "Stream/Output/Audio") {
      const std::string client = lookup(props, PW_KEY_CLIENT_ID);
      // A stream that names no client cannot be tied to a process and is left out.
      if (!client.empty()) query->node_clients[id] = static_cast<std::uint32_t>(std::stoul(client));
    }
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Profiler) == 0) {
    query->profiler_id = id;
  }
}

// Reads the first fields of one of the profiler's structs.
bool read_clock(const spa_pod* pod, spa_fraction& rate, std::int64_t& duration,
                std::int64_t& delay) {
  spa_pod_parser parser;
  spa_pod_parser_pod(&parser, pod);
  spa_pod_frame frame;
  if (spa_pod_parser_push_struct(&parser, &frame) < 0) return false;
  // The parser reads fields strictly in order, so the five that are not wanted must still be read
  // to reach the rate, duration and delay.
  std::int32_t flags = 0;
  std::int32_t id = 0;
  const char* name = nullptr;
  std::int64_t nsec = 0;
  std::int64_t position = 0;
  const int result =
      spa_pod_parser_get(&parser, SPA_POD_Int(&flags), SPA_POD_Int(&id), SPA_POD_String(&name),
                         SPA_POD_Long(&nsec), SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                         SPA_POD_Long(&duration), SPA_POD_Long(&delay), nullptr);
  spa_pod_parser_pop(&parser, &frame);
  // Negative when a field is missing or has another type; the outputs are then not to be used.
  return result >= 0;
}

// Reads only the leading field of a node's block, its id, and leaves the rest unparsed.
bool read_block_id(const spa_pod* pod, std::int32_t& id) {
  spa_pod_parser parser;
  spa_pod_parser_pod(&parser, pod);
  spa_pod_frame frame;
  if (spa_pod_parser_push_struct(&parser, &frame) < 0) return false;
  const int result = spa_pod_parser_get(&parser, SPA_POD_Int(&id), nullptr);
  spa_pod_parser_pop(&parser, &frame);
  return result >= 0;
}

// One profile is a struct of objects, one per driver of the graph: its clock, its own
// block and a block for each node that followed it in the cycle.
void take_profile(void* data, const spa_pod* pod) {
  auto* query = static_cast<Query*>(data);
  if (query->found || !spa_pod_is_struct(pod)) return;
  // Worked out anew for each profile, since take_global may have added clients or nodes since the
  // last one.
  std::set<std::uint32_t> ours;
  for (const auto& [node, client] : query->node_clients) {
    if (query->our_clients.count(client) > 0) ours.insert(node);
  }
  const void* body = SPA_POD_CONTENTS_CONST(spa_pod_struct, pod);
  const std::uint32_t size = SPA_POD_BODY_SIZE(pod);
  // The pods lie one after another in the struct's body; the inside check stops the walk at one
  // that would run past its end.
  for (auto* driver = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, driver);
       driver = static_cast<const spa_pod*>(spa_pod_next(driver))) {
    if (!spa_pod_is_object_type(driver, SPA_TYPE_OBJECT_Profiler)) continue;
    const auto* object = reinterpret_cast<const spa_pod_object*>(driver);
    // Reset for each driver, so that one driver's clock is never paired with a node that ran under
    // another.
    spa_fraction rate{0, 0};
    std::int64_t duration = 0;
    std::int64_t delay = 0;
    bool clock = false;
    bool has_ours = false;
    const spa_pod_prop* prop = nullptr;
    SPA_POD_OBJECT_FOREACH(object, prop) {
      std::int32_t id = -1;
      if (prop->key == SPA_PROFILER_clock) {
        clock = read_clock(&prop->value, rate, duration, delay);
      } else if ((prop->key == SPA_PROFILER_followerBlock ||
                  prop->key == SPA_PROFILER_driverBlock) &&
                 read_block_id(&prop->value, id) && ours.count(static_cast<std::uint32_t>(id))) {
        has_ours = true;
      }
    }
    // Judged only after all properties are seen, so their order does not matter. The checks on
    // rate and duration keep out a division by zero and an empty cycle.
    if (clock && has_ours && rate.denom > 0 && duration > 0) {
      ServerLatency latency;
      // The rate is the length of a frame in seconds, as a fraction: 1/48000 gives about 0.0208
      // ms, so a duration of 256 frames becomes 5.33 ms.
      const double per_frame_ms = 1000.0 * rate.num / rate.denom;
      latency.buffer_ms = static_cast<double>(duration) * per_frame_ms;
      // A negative delay counts as none, so it cannot shorten the total.
      latency.device_ms = static_cast<double>(delay > 0 ? delay : 0) * per_frame_ms;
      latency.buffer_name = "graph quantum " + std::to_string(duration) + " frames";
      latency.device_name = "sink delay";
      query->found = latency;
      return;
    }
  }
}

// Takes the step from listing to profiling, once the answer to our own sync has come.
void core_done(void* data, std::uint32_t id, int seq) {
  auto* query = static_cast<Query*>(data);
  if (id != PW_ID_CORE || seq != query->sync_seq) return;
  query->listed = true;
  if (query->profiler_id == SPA_ID_INVALID) {
    query->failed = true;  // a server without its profiler module
    return;
  }
  query->profiler = static_cast<pw_proxy*>(pw_registry_bind(
      query->registry, query->profiler_id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
  if (query->profiler == nullptr) {
    query->failed = true;
    return;
  }
  // The table is filled before the listener is added, since events are delivered through it from
  // then on.
  query->profiler_events.version = PW_VERSION_PROFILER_EVENTS;
  query->profiler_events.profile = take_profile;
  pw_profiler_add_listener(reinterpret_cast<pw_profiler*>(query->profiler),
                           &query->profiler_listener, &query->profiler_events, query);
}

// An error on another object does not end the query; one on the core does.
void core_error(void* data, std::uint32_t id, int, int, const char*) {
  if (id == PW_ID_CORE) static_cast<Query*>(data)->failed = true;
}

}  // namespace

// Each stage runs only if the one before gave a non-null pointer, so a single clean-up at the end
// serves success, failure and time-out alike.
std::optional<ServerLatency> pipewire_stream_latency(int process_id, int timeout_ms) {
  pw_init(nullptr, nullptr);
  Query query;
  query.process_id = std::to_string(process_id);
  pw_main_loop* loop = pw_main_loop_new(nullptr);
  pw_context* context =
      loop != nullptr ? pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0) : nullptr;
  // The profiler's protocol is an extension: its module teaches this side to speak it.
  const bool speaks_profiler =
      context != nullptr &&
      pw_context_load_module(context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr) != nullptr;
  pw_core* core = speaks_profiler ? pw_context_connect(context, nullptr, 0) : nullptr;
  // The tables and hooks are declared outside the block below because they must outlive the loop
  // and still be there for the clean-up.
  pw_core_events core_events{};
  pw_registry_events registry_events{};
  spa_hook core_listener{};
  spa_hook registry_listener{};
  if (core != nullptr) {
    core_events.version = PW_VERSION_CORE_EVENTS;
    core_events.done = core_done;
    core_events.error = core_error;
    registry_events.version = PW_VERSION_REGISTRY_EVENTS;
    registry_events.global = take_global;
    pw_core_add_listener(core, &core_listener, &core_events, &query);
    query.registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (query.registry != nullptr) {
      pw_registry_add_listener(query.registry, &registry_listener, &registry_events, &query);
      // Sent after the registry request: the server handles requests in order, so its answer
      // follows the globals already listed.
      query.sync_seq = pw_core_sync(core, PW_ID_CORE, 0);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
      // Waits at most 10 ms at a time for the server, so the time-out holds.
      while (!query.found && !query.failed && std::chrono::steady_clock::now() < give_up) {
        if (pw_loop_iterate(pw_main_loop_get_loop(loop), 10) < 0) break;
      }
    }
  }
  // Taken down in reverse order: hooks before the proxies they listen to, proxies before their
  // connection, and the loop last, as the context runs on it.
  if (query.profiler != nullptr) {
    spa_hook_remove(&query.profiler_listener);
    pw_proxy_destroy(query.profiler);
  }
  if (query.registry != nullptr) {
    spa_hook_remove(&registry_listener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(query.registry));
  }
  if (core != nullptr) {
    spa_hook_remove(&core_listener);
    pw_core_disconnect(core);
  }
  if (context != nullptr) pw_context_destroy(context);
  if (loop != nullptr) pw_main_loop_destroy(loop);
  return query.found;
}

}  // namespace kavra
