#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "midi/midi_message.h"

namespace kavra {

// A fixed ring of MIDI messages between threads, without locks on the reading side: one
// reader pops; writers take a spin flag for the few instructions of a push, so the sound
// card's thread, the program's thread and a signal handler may all write. Nothing
// allocates or blocks; a full ring drops the message and says so.
class MidiRing {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // Appends `message`; false when the ring is full. Async-signal-safe with `tries` bounded:
  // a writer interrupted by a signal on its own thread cannot be waited for.
  bool push(const MidiMessage& message, int tries = 1 << 30) {
    while (writing_.test_and_set(std::memory_order_acquire)) {
      if (--tries <= 0) return false;
    }
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const bool room = tail - head_.load(std::memory_order_acquire) < kCapacity;
    if (room) {
      slots_[tail % kCapacity] = message;
      tail_.store(tail + 1, std::memory_order_release);
    }
    writing_.clear(std::memory_order_release);
    return room;
  }

  // Takes the oldest message into `message`; false when the ring is empty. One reader only.
  bool pop(MidiMessage& message) {
    if (!front(message)) return false;
    drop_front();
    return true;
  }

  // Copies the oldest message into `message` and leaves it queued; false when the ring is
  // empty. The reader's only; drop_front() then takes it away.
  bool front(MidiMessage& message) const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    message = slots_[head % kCapacity];
    return true;
  }

  // Takes away the oldest message; only after front() has returned true.
  void drop_front() {
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // How many messages wait; exact for the reader, and for a writer while no other writes.
  std::size_t size() const {
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
  }

  // How many messages were ever pushed and popped: a message pushed as the n-th (from 0)
  // has been taken once popped() > n.
  std::size_t pushed() const { return tail_.load(std::memory_order_acquire); }
  std::size_t popped() const { return head_.load(std::memory_order_acquire); }

  bool empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<MidiMessage, kCapacity> slots_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::atomic_flag writing_ = ATOMIC_FLAG_INIT;
};

}  // namespace kavra
