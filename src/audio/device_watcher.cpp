/*
 * Alternates, on one thread, a turn taken under the owner's mutex with a poll made without it;
 * raising wake_ cuts the poll short.
 */
#include "audio/device_watcher.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kavra {

std::chrono::milliseconds DeviceWatcher::ReopenTimer::left(Clock::time_point now) const {
  // Rounded up: 0.4 ms left gives 1 ms, where 0 would make poll return before the try is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - now);
  return std::max(left, std::chrono::milliseconds(0));
}

void DeviceWatcher::start(std::mutex& mutex, Turn turn) {
  mutex_ = &mutex;
  thread_ = std::thread([this, turn = std::move(turn)] { run(turn); });
}

void DeviceWatcher::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(*mutex_);
    stopping_ = true;
  }
  wake_.raise();
  thread_.join();
}

void DeviceWatcher::run(const Turn& turn) {
  std::unique_lock lock(*mutex_);
  while (!stopping_) {
    // Cleared before the turn, so a wake raised during it stays pending and ends the coming poll
    // at once.
    wake_.clear();
    const NextLook next = turn(lock);
    // The turn may have let go of the lock, letting stop() in.
    if (stopping_) break;
    lock.unlock();
    pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {next.notice_fd, POLLIN, 0}};
    const int timeout_ms = next.timeout.count() < 0 ? -1 : static_cast<int>(next.timeout.count());
    ::poll(fds, next.notice_fd >= 0 ? 2 : 1, timeout_ms);
    if (next.notice_fd >= 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t ignored = ::read(next.notice_fd, &count, sizeof count);
    }
    lock.lock();
  }
}

}  // namespace kavra
