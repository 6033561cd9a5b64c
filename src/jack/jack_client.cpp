#include "jack/jack_client.h"

#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace kavra {

namespace {

constexpr char kClientName[] = "KAVRA";
// How long run() waits for a cycle still running on a server that has gone away.
constexpr int kMostNapsOnALostServer = 1000;
// libjack names a client's notification socket after the client alone, not its server:
// another process opening a "KAVRA" at the same moment, on any server, takes the socket
// and this open fails though the server is there. A failed open is tried again a little
// later, when the other open has finished with the socket.
constexpr int kOpenAttempts = 3;
constexpr long kBetweenAttempts_ns = 20'000'000;

void nap(long nanoseconds) {
  timespec pause{0, nanoseconds};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

JackClient::~JackClient() {
  if (client_ == nullptr) return;
  // Deactivating waits for a running process callback to return.
  jack_deactivate(client_);
  jack_client_close(client_);
}

std::string JackClient::name() const {
  return jack_get_client_name(client_);
}

bool JackClient::open(std::string& why) {
  // libjack prints every failed attempt to reach a server; the one line of why says it.
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
  for (int attempt = 0; attempt < kOpenAttempts && client_ == nullptr; ++attempt) {
    if (attempt > 0) nap(kBetweenAttempts_ns);
    jack_status_t status{};
    client_ = jack_client_open(kClientName, JackNoStartServer, &status);
  }
  if (client_ == nullptr) {
    why = "no JACK server answers";
    return false;
  }
  rate_hz_ = jack_get_sample_rate(client_);
  period_frames_ = jack_get_buffer_size(client_);
  jack_set_process_callback(client_, &JackClient::process_callback, this);
  jack_set_buffer_size_callback(client_, &JackClient::period_changed, this);
  jack_set_port_registration_callback(client_, &JackClient::port_registered, this);
  jack_on_info_shutdown(client_, &JackClient::server_gone, this);
  if (jack_activate(client_) != 0) {
    why = "the JACK server did not start the client " + name();
    return false;
  }
  return true;
}

void JackClient::run(Part part, JackCycle* cycle) {
  auto& slot = cycles_[static_cast<std::size_t>(part)];
  if (slot.load() == cycle) return;
  slot.store(cycle);
  // A callback that began before the store may still run the old cycle: wait for its end.
  const std::uint64_t seen = in_process_.load();
  if (seen % 2 == 0) return;
  for (int naps = 0; in_process_.load() == seen; ++naps) {
    if (lost() && naps >= kMostNapsOnALostServer) return;
    nap(100'000);
  }
}

int JackClient::process_callback(jack_nframes_t frames, void* self) {
  auto& client = *static_cast<JackClient*>(self);
  client.in_process_.fetch_add(1);
  for (auto& slot : client.cycles_) {
    if (JackCycle* cycle = slot.load()) cycle->process(frames);
  }
  client.in_process_.fetch_add(1);
  return 0;
}

int JackClient::period_changed(jack_nframes_t frames, void* self) {
  static_cast<JackClient*>(self)->period_frames_.store(frames, std::memory_order_relaxed);
  return 0;
}

void JackClient::set_notice_fd(Part part, int eventfd) {
  notice_fds_[static_cast<std::size_t>(part)].store(eventfd, std::memory_order_release);
}

void JackClient::notify_watchers() const {
  const std::uint64_t one = 1;
  for (const auto& slot : notice_fds_) {
    const int fd = slot.load(std::memory_order_acquire);
    if (fd < 0) continue;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &one, sizeof one);
  }
}

void JackClient::server_gone(jack_status_t, const char*, void* self) {
  auto& client = *static_cast<JackClient*>(self);
  client.lost_.store(true, std::memory_order_release);
  client.notify_watchers();
}

void JackClient::port_registered(jack_port_id_t, int registered, void* self) {
  if (registered != 0) {
    auto& client = *static_cast<JackClient*>(self);
    client.ports_registered_.fetch_add(1, std::memory_order_acq_rel);
    client.notify_watchers();
  }
}

std::shared_ptr<JackClient> JackConnection::client(std::string& why) {
  const std::lock_guard lock(mutex_);
  if (auto current = current_.lock(); current != nullptr && !current->lost()) return current;
  std::shared_ptr<JackClient> opened(new JackClient);
  if (!opened->open(why)) return nullptr;
  current_ = opened;
  return opened;
}

}  // namespace kavra
