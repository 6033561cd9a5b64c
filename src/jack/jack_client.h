#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kavra {

// What one part of KAVRA (the sound, MIDI) does in each cycle of the JACK client they share.
class JackCycle {
 public:
  virtual ~JackCycle() = default;
  // Runs on JACK's process thread: real-time, so nothing here may block or allocate.
  virtual void process(jack_nframes_t frames) = 0;
};

// KAVRA's one client on a JACK server, "KAVRA" (or the next free name), active from the
// start; the sound's port and MIDI's ports are registered on it by their owners. Each
// cycle runs the sound's part first, then MIDI's, so MIDI out carries the notes the sound
// rendered in the same cycle. Closes when its last holder lets go.
class JackClient {
 public:
  // The parts, in the order they run each cycle.
  enum class Part : std::uint8_t { kSound, kMidi };

  ~JackClient();
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  jack_client_t* handle() const { return client_; }
  // The name the server gave the client.
  std::string name() const;
  // True once the server has gone away; the client is then as good as closed.
  bool lost() const { return lost_.load(std::memory_order_acquire); }
  jack_nframes_t sample_rate_hz() const { return rate_hz_; }
  // The server's frames per cycle now.
  jack_nframes_t period_frames() const { return period_frames_.load(std::memory_order_relaxed); }
  // How many ports have been registered on the server (by any client) since this opened:
  // a part that waits for a port to appear checks again when it has changed.
  std::uint64_t ports_registered() const {
    return ports_registered_.load(std::memory_order_acquire);
  }

  // Held by a part around each of its requests to the server on this client (registering,
  // connecting, listing ports): libjack's requests from two threads on one client can
  // cross, and one then gets the other's answer.
  std::unique_lock<std::mutex> requests() { return std::unique_lock(requests_mutex_); }

  // The eventfd a part's watcher waits on (-1 for none): raised when the server goes away
  // and when a port is registered, so the watcher wakes for those alone, not on a timer.
  void set_notice_fd(Part part, int eventfd);

  // Runs `cycle` as `part` in every cycle from the next on (null stops it); when this
  // returns after a change, no cycle runs the part's previous cycle any more. `cycle`
  // must stay alive until it has been replaced.
  void run(Part part, JackCycle* cycle);

 private:
  friend class JackConnection;
  JackClient() = default;
  bool open(std::string& why);

  static int process_callback(jack_nframes_t frames, void* self);
  static int period_changed(jack_nframes_t frames, void* self);
  static void server_gone(jack_status_t, const char*, void* self);
  static void port_registered(jack_port_id_t, int registered, void* self);
  // Raises every part's notice fd; async-signal-safe, as the shutdown callback must be.
  void notify_watchers() const;

  jack_client_t* client_ = nullptr;
  std::mutex requests_mutex_;
  jack_nframes_t rate_hz_ = 0;
  std::atomic<jack_nframes_t> period_frames_{0};
  std::atomic<bool> lost_{false};
  std::atomic<std::uint64_t> ports_registered_{0};
  std::array<std::atomic<JackCycle*>, 2> cycles_{};
  std::array<std::atomic<int>, 2> notice_fds_{-1, -1};
  // Odd while a process callback runs, so run() can wait for the one that may still hold
  // a part's old cycle.
  std::atomic<std::uint64_t> in_process_{0};
};

// Where the sound and MIDI get the client they share: the one now open, while its server is
// there, or else a new one. The sound and MIDI each hold the client they got; one that
// sees it lost lets it go and asks here again, and the first to ask after the server's
// return opens the new one for both.
class JackConnection {
 public:
  // The client, open and active; null with `why` set (one line) when no server answers.
  std::shared_ptr<JackClient> client(std::string& why);

 private:
  std::mutex mutex_;
  std::weak_ptr<JackClient> current_;
};

}  // namespace kavra
