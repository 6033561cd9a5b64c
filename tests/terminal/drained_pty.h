#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kavra::testing {

// A pty whose master side is drained on a thread of its own, so the host never blocks.
class DrainedPty {
 public:
  DrainedPty() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::openpty(&master_, &slave_, nullptr, nullptr, &size);
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd in{master_, POLLIN, 0};
        if (::poll(&in, 1, 5) <= 0) continue;
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) continue;
        const std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(count));
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
  }
  int slave() const { return slave_; }
  // Everything the slave side wrote, once it has reached the master side: a mark written
  // after it is read last, and left out.
  std::string output() {
    constexpr std::string_view kMark = "<drained>";
    if (::write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) {
      return {};
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        const std::lock_guard lock(mutex_);
        if (output_.ends_with(kMark)) {
          output_.resize(output_.size() - kMark.size());
          return output_;
        }
      }
      if (std::chrono::steady_clock::now() > give_up) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

}  // namespace kavra::testing
