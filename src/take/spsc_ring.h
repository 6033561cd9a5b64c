#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace kavra {

// A ring of items from one producer thread to one consumer thread, without locks: the
// sound card's callback pushes and never waits; a writer drains at its own pace. Items
// that do not fit are refused, and the producer counts them.
template <class T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity) : items_(capacity + 1) {}

  // Producer: appends as many of `items` as fit, in order; returns how many.
  std::size_t push(const T* items, std::size_t count) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t size = items_.size();
    const std::size_t free = (head + size - tail - 1) % size;
    const std::size_t taken = std::min(count, free);
    // In at most two runs: up to the end of the storage, then from its start.
    const std::size_t first = std::min(taken, size - tail);
    std::copy(items, items + first, items_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(items + first, items + taken, items_.begin());
    tail_.store((tail + taken) % size, std::memory_order_release);
    return taken;
  }

  // Consumer: moves up to `most` items into `out`, oldest first; returns how many.
  std::size_t pop(T* out, std::size_t most) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t size = items_.size();
    const std::size_t waiting = (tail + size - head) % size;
    const std::size_t taken = std::min(most, waiting);
    const std::size_t first = std::min(taken, size - head);
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(head);
    std::copy(from, from + static_cast<std::ptrdiff_t>(first), out);
    std::copy(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(taken - first),
              out + first);
    head_.store((head + taken) % size, std::memory_order_release);
    return taken;
  }

  std::size_t capacity() const { return items_.size() - 1; }

 private:
  std::vector<T> items_;
  std::atomic<std::size_t> head_{0};  // next item to pop; written by the consumer
  std::atomic<std::size_t> tail_{0};  // next free slot; written by the producer
};

}  // namespace kavra
