#pragma once

// A PulseAudio server of the test's own: a null sink on a private socket in a scratch
// folder, started and stopped by the test, killed as a crash would kill it, and started
// again on the same socket.

#include <map>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace kavra::testing {

class PrivatePulseServer {
 public:
  static constexpr const char* kSinkName = "kavra_null";

  // Starts the server with its files under `folder` (which must exist).
  explicit PrivatePulseServer(const std::string& folder);
  // Stops the server and any recording.
  ~PrivatePulseServer();
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

  // Whether the server answers; problem() says why not.
  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }

  // The environment a client needs to reach this server and no other.
  std::map<std::string, std::string> client_environment() const;
  // "env NAME=VALUE ..." for a shell command line.
  std::string client_env_prefix() const;

  // Kills the server at once, as a crash would; the socket file is left behind.
  void kill();
  // Starts the server (again) on the same socket; true once it answers and its null sink
  // takes new streams at once.
  bool start();
  // The same, but true as soon as it answers: its null sink still sleeps, as an idle one
  // does, up to two seconds, and a stream opened meanwhile waits that long to be pulled.
  bool start_asleep();

  // Starts recording the null sink's monitor (48 kHz mono s16) into `path`, replacing any
  // recording before; stop_recording() ends it.
  bool record_monitor(const std::string& path);
  void stop_recording();

  // The number of playback streams the server has whose process id is `pid`.
  int streams_of(int pid) const;

 private:
  bool start(bool until_awake);
  // A client recording the monitor into `path`.
  std::unique_ptr<ChildProcess> monitor_client(const std::string& path) const;
  // The null sink's latency as the server reports it now, or -1.
  long sink_latency_us() const;

  std::string folder_;
  std::string socket_;
  bool ready_ = false;
  std::string problem_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> keeper_;
  std::unique_ptr<ChildProcess> recorder_;
};

}  // namespace kavra::testing
