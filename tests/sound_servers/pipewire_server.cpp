/*
 * Runs a private PipeWire session as child processes and questions it through command-line tools.
 * The constructor writes the configuration and starts the bus, then start() brings up pipewire,
 * wireplumber and pipewire-pulse, waiting at each stage for an answer the next one depends on.
 * Servers and tools share client_environment(), which is how they find the same sockets. The
 * queries run a tool through the shell and parse its text. A failed start leaves ready_ false and
 * the reason in problem_.
 */
#include "sound_servers/pipewire_server.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "support/server_ready.h"

namespace kavra::testing {

namespace {

// A mono null sink at 48 kHz, added to PipeWire's own configuration, so everything else
// (the graph's drivers, the profiler, the default quantum) is as a user's server has it.
constexpr const char* kNullSinkFragment = R"(context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = kavra_null
      node.description = "Null Output"
      media.class      = Audio/Sink
      object.linger    = true
      audio.position   = [ MONO ]
      audio.rate       = 48000
    }
  }
]
)";

// The value of `key = "VALUE"` on a line of pw-cli's listing, or "".
std::string quoted_value(const std::string& line, const std::string& key) {
  // For key node.name, the line `node.name = "kavra_null"` gives kavra_null.
  const std::string label = key + " = \"";
  const std::size_t at = line.find(label);
  if (at == std::string::npos) return "";
  const std::size_t start = at + label.size();
  return line.substr(start, line.find('"', start) - start);
}

// pw-cli's listing of one type of object: each object's lines, by its id.
std::vector<std::vector<std::string>> objects(const std::string& listing) {
  std::vector<std::vector<std::string>> objects;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // A header such as `id 31, type PipeWire:Interface:Node/3` opens a new object and is stored as
    // its first line, which object_id relies on. Lines before the first header are dropped.
    if (line.find("id ") != std::string::npos && line.find(", type ") != std::string::npos) {
      objects.emplace_back();
    }
    if (!objects.empty()) objects.back().push_back(line);
  }
  return objects;
}

// Takes the text between "id " and the comma, so the header `id 31, type ...` gives "31". The
// object must come from objects(), which guarantees that header.
std::string object_id(const std::vector<std::string>& object) {
  const std::string& head = object.front();
  const std::size_t at = head.find("id ") + 3;
  return head.substr(at, head.find(',', at) - at);
}

std::string property(const std::vector<std::string>& object, const std::string& key) {
  for (const std::string& line : object) {
    std::string value = quoted_value(line, key);
    if (!value.empty()) return value;
  }
  return "";
}

}  // namespace

// If a program is missing, this returns before the bus exists; ready() stays false and a later
// start() refuses to run.
PrivatePipeWireServer::PrivatePipeWireServer(const std::string& folder)
    : folder_(folder), runtime_(folder + "/pipewire-runtime") {
  for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pw-cli",
                              "pw-profiler", "pactl", "parec"}) {
    if (!on_path(program)) {
      problem_ = std::string("PipeWire is not installed (") + program +
                 " is missing; Debian packages pipewire, pipewire-bin, wireplumber, "
                 "pipewire-pulse, dbus, pulseaudio-utils)";
      return;
    }
  }
  ::mkdir(runtime_.c_str(), 0700);
  ::mkdir((folder_ + "/config").c_str(), 0700);
  ::mkdir((folder_ + "/config/pipewire").c_str(), 0700);
  ::mkdir((folder_ + "/config/pipewire/pipewire.conf.d").c_str(), 0700);
  // The temporary stream is closed at the end of this statement, so the fragment is complete on
  // disk before pipewire reads it.
  std::ofstream(folder_ + "/config/pipewire/pipewire.conf.d/kavra-null-sink.conf")
      << kNullSinkFragment;
  // A session bus of the test's own: wireplumber and pipewire-pulse look for one.
  ChildProcess::Options bus;
  // --nofork keeps the daemon as our direct child, so that resetting bus_ ends it. The address
  // must stay the same as DBUS_SESSION_BUS_ADDRESS in client_environment().
  bus.arguments = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=unix:path=" + folder_ + "/bus"};
  bus.stderr_path = folder_ + "/dbus.log";
  bus_ = std::make_unique<ChildProcess>(bus);
  start();
}

PrivatePipeWireServer::~PrivatePipeWireServer() {
  stop_recording();
  kill();
  // Last, because wireplumber and pipewire-pulse are clients of the bus.
  bus_.reset();
}

std::map<std::string, std::string> PrivatePipeWireServer::client_environment() const {
  // XDG_CONFIG_HOME leads pipewire to the null sink's fragment, and PULSE_SERVER names the socket
  // that pipewire-pulse opens under the runtime folder.
  return {{"XDG_RUNTIME_DIR", runtime_},
          {"PIPEWIRE_RUNTIME_DIR", runtime_},
          {"XDG_CONFIG_HOME", folder_ + "/config"},
          {"XDG_STATE_HOME", folder_ + "/state"},
          {"HOME", folder_},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_ + "/bus"},
          {"PULSE_SERVER", "unix:" + runtime_ + "/pulse/native"},
          {"PULSE_RUNTIME_PATH", runtime_ + "/pulse"},
          {"SDL_AUDIODRIVER", "pipewire"}};
}

std::string PrivatePipeWireServer::client_env_prefix() const {
  std::string prefix = "env";
  for (const auto& [name, value] : client_environment()) {
    // The quotes keep a folder path with spaces in one shell word.
    prefix += " " + name + "='" + value + "'";
  }
  return prefix;
}

std::unique_ptr<ChildProcess> PrivatePipeWireServer::started(const std::string& program) const {
  ChildProcess::Options options;
  options.arguments = {program};
  options.environment = client_environment();
  options.stderr_path = folder_ + "/" + program + ".log";
  return std::make_unique<ChildProcess>(options);
}

void PrivatePipeWireServer::kill() {
  stop_recording();
  pulse_layer_.reset();  // SIGKILL, each by its own process id
  session_manager_.reset();
  server_.reset();
  ready_ = false;
}

bool PrivatePipeWireServer::start() {
  // A restart must not leave an old server holding the sockets the new one needs.
  kill();
  // Here problem_ still names the program the constructor found missing.
  if (bus_ == nullptr) return false;
  // wireplumber and pipewire-pulse give up without a bus that answers.
  ServerAnswer answer = wait_until_answers(*bus_, [this] {
    return run_command(client_env_prefix() +
                       " dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                       "/org/freedesktop/DBus org.freedesktop.DBus.Peer.Ping")
               .find("method return") != std::string::npos;
  });
  if (answer != ServerAnswer::kAnswered) {
    problem_ = "the test's own session bus: " + describe_answer(answer, "dbus-daemon") + " (see " +
               folder_ + "/dbus.log)";
    return false;
  }
  server_ = started("pipewire");
  answer = wait_until_answers(*server_, [this] {
    // The sink's name in the listing shows both that the server answers and that it has read the
    // fragment.
    return run_command(client_env_prefix() + " pw-cli ls Node 2>/dev/null")
               .find(std::string("node.name = \"") + kSinkName + "\"") != std::string::npos;
  });
  if (answer != ServerAnswer::kAnswered) {
    problem_ = "a private PipeWire server: " + describe_answer(answer, "pipewire") + " (see " +
               folder_ + "/pipewire.log)";
    kill();
    return false;
  }
  session_manager_ = started("wireplumber");
  pulse_layer_ = started("pipewire-pulse");
  // The default sink is set once wireplumber has taken the graph in hand.
  answer = wait_until_answers({server_.get(), session_manager_.get(), pulse_layer_.get()}, [this] {
    // This one line needs pipewire-pulse to answer and wireplumber to have chosen the sink, so it
    // covers both processes.
    return run_command(client_env_prefix() + " pactl info 2>/dev/null")
               .find(std::string("Default Sink: ") + kSinkName) != std::string::npos;
  });
  ready_ = answer == ServerAnswer::kAnswered;
  if (!ready_) {
    problem_ = "the private PipeWire server's session: " +
               describe_answer(answer, "wireplumber or pipewire-pulse") + " (see " + folder_ +
               "/wireplumber.log and pipewire-pulse.log)";
    kill();
  }
  // problem_ is not cleared on success, so it has a meaning only while ready_ is false.
  return ready_;
}

bool PrivatePipeWireServer::record_monitor(const std::string& path) {
  stop_recording();
  if (!ready_) return false;
  ChildProcess::Options options;
  // Rate and channel count match the null sink, so the samples need no conversion. The file is raw
  // 16-bit mono, 96000 bytes for each second.
  options.arguments = {"parec",          std::string("--device=") + kSinkName + ".monitor",
                       "--format=s16le", "--rate=48000",
                       "--channels=1",   "--latency-msec=20"};
  options.environment = client_environment();
  options.stdout_path = path;
  recorder_ = std::make_unique<ChildProcess>(options);
  return recorder_->started();
}

void PrivatePipeWireServer::stop_recording() {
  recorder_.reset();
}

// Joins two listings: if client 45 has this process id, a node counts when its class is
// Stream/Output/Audio and its client.id is "45". A process without a client gives 0.
int PrivatePipeWireServer::streams_of(int pid) const {
  // A native stream's node names its client, and the client its process.
  std::set<std::string> clients;
  for (const auto& client :
       objects(run_command(client_env_prefix() + " pw-cli ls Client 2>/dev/null"))) {
    if (property(client, "pipewire.sec.pid") == std::to_string(pid)) {
      clients.insert(object_id(client));
    }
  }
  int count = 0;
  for (const auto& node :
       objects(run_command(client_env_prefix() + " pw-cli ls Node 2>/dev/null"))) {
    if (property(node, "media.class") == "Stream/Output/Audio" &&
        clients.count(property(node, "client.id")) > 0) {
      ++count;
    }
  }
  return count;
}

int PrivatePipeWireServer::quantum_frames() const {
  // Each line of the profiler's log is one cycle of the graph; its fourth column is the
  // cycle's length in microseconds, the quantum at the graph's 48 kHz.
  const std::string log = folder_ + "/profiler.log";
  // The profiler runs until it is interrupted, so timeout stops it after 0.6 s, and this call
  // blocks for that long.
  run_command(client_env_prefix() + " timeout -s INT 0.6 pw-profiler -o '" + log +
              "' >/dev/null 2>&1");
  std::ifstream lines(log);
  std::map<long, int> cycles_of_length;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream columns(line);
    long column[4] = {};
    // Lines that do not begin with four whole numbers, such as a heading, are skipped.
    if (columns >> column[0] >> column[1] >> column[2] >> column[3]) ++cycles_of_length[column[3]];
  }
  if (cycles_of_length.empty()) return -1;
  // The commonest length is taken rather than an average, so a few odd cycles do not shift the
  // result. On a tie the shorter length wins, because the map is in ascending order and the
  // comparison is strict.
  auto most = cycles_of_length.begin();
  for (auto it = cycles_of_length.begin(); it != cycles_of_length.end(); ++it) {
    if (it->second > most->second) most = it;
  }
  // Whole microseconds lose a fraction of a frame, so the result is rounded: 5333 us gives 255.98,
  // which becomes 256, where cutting it off would give 255.
  return static_cast<int>(std::lround(static_cast<double>(most->first) * 48000 / 1e6));
}

}  // namespace kavra::testing
