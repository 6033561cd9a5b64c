#pragma once

// A PipeWire server of the test's own, with the session it needs: a private session bus,
// pipewire with a null sink added by a configuration fragment, wireplumber to link streams
// to it, and pipewire-pulse so PulseAudio clients (parec, pactl) can reach it. Everything
// lives under a scratch folder (runtime, configuration and home), so the user's own
// session, if any, is never touched. The server can be killed as a crash would kill it
// and started again.

#include <map>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace kavra::testing {

class PrivatePipeWireServer {
 public:
  static constexpr const char* kSinkName = "kavra_null";

  // Starts the bus and the server with their files under `folder` (which must exist).
  explicit PrivatePipeWireServer(const std::string& folder);
  // Stops the recording, the server and the bus.
  ~PrivatePipeWireServer();
  PrivatePipeWireServer(const PrivatePipeWireServer&) = delete;
  PrivatePipeWireServer& operator=(const PrivatePipeWireServer&) = delete;

  // Whether the server answers with its null sink in place; problem() says why not.
  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }

  // The environment a client needs to reach this server and no other, with SDL's
  // pipewire driver chosen.
  std::map<std::string, std::string> client_environment() const;
  // "env NAME=VALUE ..." for a shell command line.
  std::string client_env_prefix() const;

  // Kills pipewire, its session manager and its PulseAudio layer at once, as a crash
  // would; the bus stays.
  void kill();
  // Starts them (again); true once the null sink is there and PulseAudio clients are
  // answered.
  bool start();

  // Starts recording the null sink's monitor (48 kHz mono s16) into `path`, replacing
  // any recording before; stop_recording() ends it.
  bool record_monitor(const std::string& path);
  void stop_recording();

  // The number of playback streams in the graph whose process id is `pid`.
  int streams_of(int pid) const;

  // The graph's quantum (frames per cycle) the null sink runs at now, as PipeWire's
  // profiler tells it over about half a second, or -1.
  int quantum_frames() const;

 private:
  std::unique_ptr<ChildProcess> started(const std::string& program) const;

  std::string folder_;
  std::string runtime_;
  bool ready_ = false;
  std::string problem_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> session_manager_;
  std::unique_ptr<ChildProcess> pulse_layer_;
  std::unique_ptr<ChildProcess> recorder_;
};

}  // namespace kavra::testing
