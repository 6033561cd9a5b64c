/*
 * Runs a private jackd as a child process and exchanges MIDI with it through a recording client.
 * Starting the server also points this process's JACK clients at it by name, so a server has to
 * exist before a probe opens. The probe's process callback runs on JACK's thread, where it appends
 * incoming events to one list and moves queued messages to the port and then to a list of sent
 * ones. Test threads reach those lists under the same mutex, and the waiting calls poll rather
 * than being signalled.
 */
#include "support/jack_midi.h"

#include <jack/midiport.h>
#include <jack/thread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/server_ready.h"

namespace kavra::testing {
namespace {

// Returns null when no server answers. JackNoStartServer keeps libjack from launching one itself,
// which would make a failed start look like a working server.
jack_client_t* open_client(const char* name) {
  jack_status_t status{};
  return jack_client_open(name, JackNoStartServer, &status);
}

// Two uppercase digits a byte with single spaces between, so a lone byte 5 gives "05" and no bytes
// give "". The four-char buffer holds two digits and their terminator.
std::string hex_bytes(const unsigned char* data, std::size_t size) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", data[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

}  // namespace

JackServer::JackServer(int period_frames, bool realtime, int rate_hz)
    : name_("kavra-test-" + std::to_string(::getpid())),
      log_path_((std::filesystem::temp_directory_path() / (name_ + "-jackd.log")).string()),
      period_frames_(period_frames),
      rate_hz_(rate_hz),
      realtime_(realtime) {
  // Opening a client fails repeatedly while the server comes up, and libjack would print each
  // failure. The empty handlers apply to the whole process.
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
  ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  start();
}

JackServer::~JackServer() {
  // Comes before the log's removal, since jackd writes to that file until it exits.
  stop();
  std::remove(log_path_.c_str());
}

void JackServer::stop() {
  answered_ = false;
  if (answering_client_ != nullptr) {
    jack_client_close(answering_client_);
    answering_client_ = nullptr;
  }
  // Makes a second stop() harmless, such as the destructor's after a test has stopped the server
  // itself.
  if (!process_ || !process_->running()) return;
  ::kill(process_->pid(), SIGTERM);
  process_->wait_for_exit(5);
  // The trailing underscore ends the server name, so kavra-test-43 does not match the semaphores
  // of kavra-test-432.
  const std::string left_behind = "jack_sem." + std::to_string(::getuid()) + "_" + name_ + "_";
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception; the destructor comes through here too.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    if (entry.path().filename().string().starts_with(left_behind)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

bool JackServer::start() {
  answered_ = false;
  if (!on_path("jackd")) return false;
  ChildProcess::Options options;
  // The two -r flags differ: before -d it is jackd's own and turns real-time off, after "dummy" it
  // is the driver's sample rate.
  options.arguments = {"jackd", realtime_ ? "-R" : "-r",
                       "-n",    name_,
                       "-d",    "dummy",
                       "-r",    std::to_string(rate_hz_),
                       "-p",    std::to_string(period_frames_)};
  options.stdout_path = log_path_;
  options.stderr_path = log_path_;
  process_ = std::make_unique<ChildProcess>(options);
  // Each attempt overwrites the member with null until one succeeds, which ends the wait with that
  // client still open.
  answered_ = wait_until_answers(*process_, [this] {
                answering_client_ = open_client(jack_test_client_name("check").c_str());
                return answering_client_ != nullptr;
              }) == ServerAnswer::kAnswered;
  return answered_;
}

std::string JackServer::problem() const {
  if (!on_path("jackd")) return "jackd is not installed (Debian: jackd2)";
  std::ifstream log(log_path_);
  std::stringstream text;
  text << log.rdbuf();
  return "jackd -r -d dummy did not answer: " + text.str();
}

std::string jack_test_client_name(const std::string& role) {
  return role + "-" + std::to_string(::getpid());
}

MidiProbe::MidiProbe(const std::string& role) : name_(jack_test_client_name(role)) {
  // Room for a long benchmark, so the process callback does not reallocate as it records.
  received_.reserve(1 << 14);
  sent_.reserve(1 << 14);
  client_ = open_client(name_.c_str());
  if (client_ == nullptr) return;
  name_ = jack_get_client_name(client_);  // another of that name may hold it still
  in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  // Both callbacks are set before jack_activate, because JACK does not accept them on an active
  // client.
  jack_set_process_callback(client_, &MidiProbe::process, this);
  jack_set_xrun_callback(
      client_,
      [](void* self) {
        static_cast<MidiProbe*>(self)->xruns_.fetch_add(1);
        return 0;
      },
      this);
  // Any failure here leaves the client null, so open() is false and the destructor has nothing to
  // close.
  if (in_ == nullptr || out_ == nullptr || jack_activate(client_) != 0) {
    jack_client_close(client_);
    client_ = nullptr;
    return;
  }
  // A server without real-time gives its clients ordinary threads, so the probe asks for priority
  // 10 itself. The result is ignored: a refusal leaves normal scheduling.
  if (jack_is_realtime(client_) == 0) {
    jack_acquire_real_time_scheduling(jack_client_thread_id(client_), 10);
  }
}

MidiProbe::~MidiProbe() {
  if (client_ == nullptr) return;
  // Ends the process callback before the lists and mutex it uses are destroyed.
  jack_deactivate(client_);
  jack_client_close(client_);
}

// Looks every 20 ms while time remains, so a timeout of zero returns false without looking.
bool MidiProbe::wait_for_port(const std::string& name, double timeout_s) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    if (jack_port_by_name(client_, name.c_str()) != nullptr) return true;
    pause(0.02);
  }
  return false;
}

bool MidiProbe::wait_until_connected(double timeout_s, bool in, bool out) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    // A side not asked for counts as connected.
    if ((!in || jack_port_connected(in_) > 0) && (!out || jack_port_connected(out_) > 0)) {
      return true;
    }
    pause(0.02);
  }
  return false;
}

std::size_t MidiProbe::send(unsigned char status, unsigned char first, unsigned char second) {
  return send_all({{status, first, second}});
}

std::size_t MidiProbe::send_all(const std::vector<std::array<unsigned char, 3>>& messages) {
  const std::lock_guard lock(mutex_);
  // The callback moves messages from to_send_ to sent_ under this lock, so the sum stays right
  // whenever it runs: with 5 sent and 2 queued, the new message takes place 7.
  const std::size_t place = sent_.size() + to_send_.size();
  to_send_.insert(to_send_.end(), messages.begin(), messages.end());
  return place;
}

std::vector<std::string> MidiProbe::ports() const {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client_, nullptr, nullptr, 0);
  for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) names.emplace_back(ports[i]);
  // The names are copied by now; the array belongs to libjack's allocator. It is null when there
  // are no ports.
  if (ports != nullptr) jack_free(ports);
  return names;
}

std::vector<ProbedMessage> MidiProbe::wait_for(std::size_t count, double timeout_s) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    std::vector<ProbedMessage> now = received();
    // Checked after taking a copy, so even a zero timeout gets one look, and a timeout returns the
    // fewer messages that came.
    if (now.size() >= count || std::chrono::steady_clock::now() >= end) return now;
    pause(0.005);
  }
}

std::vector<ProbedMessage> MidiProbe::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ProbedMessage> MidiProbe::received_since(std::size_t first) const {
  const std::lock_guard lock(mutex_);
  // Keeps the start iterator within the list when nothing new has come.
  if (first >= received_.size()) return {};
  return {received_.begin() + static_cast<std::ptrdiff_t>(first), received_.end()};
}

std::size_t MidiProbe::received_count() const {
  const std::lock_guard lock(mutex_);
  return received_.size();
}

std::size_t MidiProbe::sent_count() const {
  const std::lock_guard lock(mutex_);
  return sent_.size();
}

std::vector<ProbeSent> MidiProbe::sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

jack_nframes_t MidiProbe::period_frames() const {
  return jack_get_buffer_size(client_);
}

jack_nframes_t MidiProbe::sample_rate_hz() const {
  return jack_get_sample_rate(client_);
}

std::vector<std::string> MidiProbe::bytes_of(const std::vector<ProbedMessage>& messages) {
  std::vector<std::string> out;
  for (const ProbedMessage& message : messages) out.push_back(message.bytes);
  return out;
}

// A test client: the lock is held only for a few copies, and nothing else waits on it long.
int MidiProbe::process(jack_nframes_t frames, void* self) {
  auto& probe = *static_cast<MidiProbe*>(self);
  // Taken once, so all messages of a cycle share one time and cycle frame.
  const auto now = std::chrono::steady_clock::now();
  const jack_nframes_t cycle_frame = jack_last_frame_time(probe.client_);
  void* in_buffer = jack_port_get_buffer(probe.in_, frames);
  void* out_buffer = jack_port_get_buffer(probe.out_, frames);
  // JACK needs this every cycle before writing; otherwise the previous cycle's events could go out
  // again.
  jack_midi_clear_buffer(out_buffer);
  const std::lock_guard lock(probe.mutex_);
  const jack_nframes_t count = jack_midi_get_event_count(in_buffer);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in_buffer, i) == 0) {
      probe.received_.push_back({now, cycle_frame, hex_bytes(event.buffer, event.size)});
    }
  }
  std::size_t written = 0;
  for (const auto& message : probe.to_send_) {
    // Offset 0 puts each message at the cycle's start. A full buffer ends the loop rather than
    // skipping a message, which keeps the order sent.
    if (jack_midi_event_write(out_buffer, 0, message.data(), message.size()) != 0) break;
    probe.sent_.push_back({now, cycle_frame});
    ++written;
  }
  // Drops only what was written: if 6 of 10 queued messages fit, the other 4 lead the next cycle.
  probe.to_send_.erase(probe.to_send_.begin(),
                       probe.to_send_.begin() + static_cast<std::ptrdiff_t>(written));
  return 0;
}

}  // namespace kavra::testing
