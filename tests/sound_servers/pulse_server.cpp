#include "sound_servers/pulse_server.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "support/server_ready.h"

namespace kavra::testing {

PrivatePulseServer::PrivatePulseServer(const std::string& folder)
    : folder_(folder), socket_(folder + "/pulse.socket") {
  if (!on_path("pulseaudio") || !on_path("pactl") || !on_path("parec")) {
    problem_ = "PulseAudio is not installed (Debian packages pulseaudio, pulseaudio-utils)";
    return;
  }
  ::mkdir((folder_ + "/pulse-runtime").c_str(), 0700);
  start();
}

PrivatePulseServer::~PrivatePulseServer() {
  stop_recording();
  keeper_.reset();
  server_.reset();
}

std::map<std::string, std::string> PrivatePulseServer::client_environment() const {
  return {{"PULSE_SERVER", "unix:" + socket_},
          {"PULSE_RUNTIME_PATH", folder_ + "/pulse-runtime"},
          {"HOME", folder_},
          {"SDL_AUDIODRIVER", "pulseaudio"}};
}

std::string PrivatePulseServer::client_env_prefix() const {
  std::string prefix = "env";
  for (const auto& [name, value] : client_environment()) prefix += " " + name + "='" + value + "'";
  return prefix;
}

void PrivatePulseServer::kill() {
  stop_recording();
  keeper_.reset();
  server_.reset();  // SIGKILL, by the child's own process id
  ready_ = false;
}

bool PrivatePulseServer::start() {
  return start(true);
}

bool PrivatePulseServer::start_asleep() {
  return start(false);
}

bool PrivatePulseServer::start(bool until_awake) {
  keeper_.reset();
  server_.reset();
  ChildProcess::Options options;
  // As root the server needs a home and runtime folder of its own; it never exits idle,
  // and takes anonymous clients on its private socket only. Its log tells of its clients
  // too, for a test whose client could not connect.
  options.arguments = {
      "pulseaudio",
      "--daemonize=no",
      "-n",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--log-level=info",
      std::string("--load=module-null-sink sink_name=") + kSinkName + " rate=48000 channels=1",
      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
  options.environment = client_environment();
  options.environment["XDG_RUNTIME_DIR"] = folder_ + "/pulse-runtime";
  options.stderr_path = folder_ + "/pulseaudio.log";
  ready_ = false;
  server_ = std::make_unique<ChildProcess>(options);
  ServerAnswer answer = wait_until_answers(*server_, [this] {
    return run_command(client_env_prefix() + " pactl info").find("Server Name") !=
           std::string::npos;
  });
  if (answer != ServerAnswer::kAnswered) {
    problem_ = "a private PulseAudio server: " + describe_answer(answer, "pulseaudio") + " (see " +
               folder_ + "/pulseaudio.log)";
    server_.reset();
    return false;
  }
  // An idle null sink sleeps for its longest latency, two seconds, and a stream that comes
  // meanwhile waits for it to wake. A client of its own asking for 20 ms keeps it awake
  // from its first wake on, so the tests' streams start at once.
  keeper_ = monitor_client("/dev/null");
  if (!until_awake) {
    ready_ = true;
    return true;
  }
  answer = wait_until_answers(*server_, [this] {
    const long latency_us = sink_latency_us();
    return latency_us >= 0 && latency_us < 100000;
  });
  ready_ = answer == ServerAnswer::kAnswered;
  if (!ready_) problem_ = "the private PulseAudio server's null sink never woke";
  return ready_;
}

std::unique_ptr<ChildProcess> PrivatePulseServer::monitor_client(const std::string& path) const {
  ChildProcess::Options options;
  options.arguments = {"parec",          std::string("--device=") + kSinkName + ".monitor",
                       "--format=s16le", "--rate=48000",
                       "--channels=1",   "--latency-msec=20"};
  options.environment = client_environment();
  options.stdout_path = path;
  return std::make_unique<ChildProcess>(options);
}

long PrivatePulseServer::sink_latency_us() const {
  const std::string listing = run_command(client_env_prefix() + " pactl list sinks");
  const std::string label = "Latency: ";
  const std::size_t at = listing.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(listing.c_str() + at + label.size(), nullptr, 10);
}

bool PrivatePulseServer::record_monitor(const std::string& path) {
  stop_recording();
  if (!ready_) return false;
  recorder_ = monitor_client(path);
  return recorder_->started();
}

void PrivatePulseServer::stop_recording() {
  recorder_.reset();
}

int PrivatePulseServer::streams_of(int pid) const {
  const std::string listing = run_command(client_env_prefix() + " pactl list sink-inputs");
  const std::string wanted = "application.process.id = \"" + std::to_string(pid) + "\"";
  int count = 0;
  for (std::size_t at = listing.find(wanted); at != std::string::npos;
       at = listing.find(wanted, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace kavra::testing
