#pragma once

// A private JACK server on the dummy driver, and a JACK MIDI client that records what it
// receives and sends what a test asks, for the MIDI end-to-end tests and benchmarks.

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kavra::testing {

// `jackd -r -d dummy` under a server name of its own, so parallel tests never share one.
// JACK_DEFAULT_SERVER is set to that name in this process, for its clients and children.
class JackServer {
 public:
  // Starts the server with `period_frames` a cycle at `rate_hz` and waits until it answers.
  // `realtime` runs it as JACK's users do (jackd -R, its threads real-time), where the
  // system permits; the tests use the default, which needs no privilege.
  explicit JackServer(int period_frames = 256, bool realtime = false, int rate_hz = 48000);
  // Stops the server with SIGTERM, so it cleans up after itself.
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool running() const { return answered_; }
  const std::string& name() const { return name_; }
  // Why the server did not answer (its own output), when it did not.
  std::string problem() const;

  // Stops the server with SIGTERM, as a user or the system stops it, waits until it has
  // gone, and removes the semaphores it left behind: jackd 1.9 leaves those of the clients
  // still connected, and a server started again under the same name takes them over with
  // their old counts, which can stall its graph.
  void stop();
  // Starts the server (again) under the same name and settings; whether it answers.
  bool start();

 private:
  std::string name_;
  std::string log_path_;
  int period_frames_;
  int rate_hz_;
  bool realtime_;
  std::unique_ptr<ChildProcess> process_;
  // The client that found the server answering, kept open until the server stops: libjack
  // in a process whose client is opening drops the news of a client that closes meanwhile,
  // and then never wakes the next client given that client's slot. A KAVRA coming back to
  // the server as it starts would be that process.
  jack_client_t* answering_client_ = nullptr;
  bool answered_ = false;
};

// A name for a test's JACK client, unique to this process: `role`-PID. libjack makes a
// client's notification socket from its name alone, not its server's, so two processes
// opening clients of one name at once, each on a server of its own, take each other's
// socket and one of the opens fails.
std::string jack_test_client_name(const std::string& role);

// One MIDI message as the probe received it.
struct ProbedMessage {
  std::chrono::steady_clock::time_point at;  // when the probe's callback ran in that cycle
  jack_nframes_t cycle_frame = 0;            // the JACK frame time that cycle began at
  std::string bytes;                         // "90 3C 60"
};

// One message the probe sent: the cycle that carried it, as above.
struct ProbeSent {
  std::chrono::steady_clock::time_point at;
  jack_nframes_t cycle_frame = 0;
};

// A JACK client ("probe-PID" unless its role is named otherwise) with a MIDI input "in"
// that records and an output "out" that sends. Its process thread takes real-time
// scheduling where the system permits, so on a busy machine it is not the one that misses
// a cycle.
class MidiProbe {
 public:
  explicit MidiProbe(const std::string& role = "probe");
  ~MidiProbe();
  MidiProbe(const MidiProbe&) = delete;
  MidiProbe& operator=(const MidiProbe&) = delete;

  bool open() const { return client_ != nullptr; }
  // The client's name, and the full name of its port `port` ("in" or "out").
  const std::string& name() const { return name_; }
  std::string port(const std::string& port) const { return name_ + ":" + port; }
  // Waits until a port of that name exists; false after `timeout_s`.
  bool wait_for_port(const std::string& name, double timeout_s) const;
  // Waits until the probe's ports (both, or the one asked for) are connected to something;
  // false after `timeout_s`.
  bool wait_until_connected(double timeout_s, bool in = true, bool out = true) const;
  // Sends three bytes out of probe:out in the next cycle; returns when they are queued,
  // with the place in sent() they will take: messages queued before and not yet sent go
  // first, so sent_count() before the call is not that place.
  std::size_t send(unsigned char status, unsigned char first, unsigned char second);
  // Sends all of `messages` in the next cycle, as far as the port's buffer holds them (the
  // rest in the cycles after: sent() tells which cycle carried each); the place in sent()
  // the first of them will take, as send() says.
  std::size_t send_all(const std::vector<std::array<unsigned char, 3>>& messages);
  // The names of every port on the server, as jack_lsp lists them.
  std::vector<std::string> ports() const;
  // Waits until `count` messages have arrived in all, at most `timeout_s`; all received.
  std::vector<ProbedMessage> wait_for(std::size_t count, double timeout_s) const;
  std::vector<ProbedMessage> received() const;
  // The messages received after the first `first`, for a caller that keeps polling: it
  // copies only those, so the process callback never waits long on the lock.
  std::vector<ProbedMessage> received_since(std::size_t first) const;
  std::size_t received_count() const;
  std::size_t sent_count() const;
  // When each message sent so far left, by the cycle that carried it.
  std::vector<ProbeSent> sent() const;
  // The server's cycles that ran late (xruns) since the probe opened.
  long xruns() const { return xruns_.load(); }
  // The server's frames per cycle and per second.
  jack_nframes_t period_frames() const;
  jack_nframes_t sample_rate_hz() const;

  // The strings of `messages`' bytes.
  static std::vector<std::string> bytes_of(const std::vector<ProbedMessage>& messages);

 private:
  static int process(jack_nframes_t frames, void* self);

  std::string name_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<ProbedMessage> received_;
  std::vector<std::array<unsigned char, 3>> to_send_;
  std::vector<ProbeSent> sent_;
  std::atomic<long> xruns_{0};
};

}  // namespace kavra::testing
