#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/midi_message.h"
#include "midi/midi_ring.h"

namespace kavra {

// The messages that came in on a port, from the MIDI system's thread (the one writer) to
// the program's (the one reader), without locks. A flood never loses a note-off: once
// kRoomForOthers messages wait, everything but note-offs is dropped and counted, and a
// note-off that finds the queue full is folded into a set of pending note-offs (one per
// channel and note) that the reader takes after the queue. Until the reader has taken
// them, every other message is dropped too, so no note-on overtakes an earlier note-off.
// A note-on whose channel and note already have a note-on waiting, with no note-off after
// it, is folded into that one (dropped and counted): a burst of one note strikes it once,
// not once for each message, and so no strike of it outlasts the burst's note-off.
class MidiInputQueue {
 public:
  static constexpr std::size_t kCapacity = MidiRing::kCapacity;
  // The rest of the queue is kept for note-offs.
  static constexpr std::size_t kRoomForOthers = kCapacity * 3 / 4;

  // The writer's: queues `message`; false when it was dropped.
  bool push(const MidiMessage& message) {
    const std::size_t bit =
        static_cast<std::size_t>(message.channel()) * 128 + (message.bytes[1] & 0x7F);
    if (is_note_off(message)) {
      waiting_on_[bit] = 0;
      if (ring_.push(message)) return true;
      folded_offs_[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
      folds_.fetch_add(1, std::memory_order_release);
      return true;
    }
    const bool offs_pending =
        folds_.load(std::memory_order_relaxed) != folds_taken_.load(std::memory_order_acquire);
    const bool note_on = message.size == 3 && message.kind() == midi::kNoteOn;
    const bool folded = note_on && waiting_on_[bit] > ring_.popped();
    const std::size_t at = ring_.pushed();
    if (folded || offs_pending || ring_.size() >= kRoomForOthers || !ring_.push(message)) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    if (note_on) waiting_on_[bit] = at + 1;
    return true;
  }

  // The reader's: appends everything queued, in the order it came, the folded note-offs
  // last (nothing but note-offs came after them).
  void take(std::vector<MidiMessage>& messages) {
    const std::uint64_t folds = folds_.load(std::memory_order_acquire);
    MidiMessage message;
    while (ring_.pop(message)) messages.push_back(message);
    if (folds == folds_taken_.load(std::memory_order_relaxed)) return;
    for (std::size_t word = 0; word < folded_offs_.size(); ++word) {
      std::uint64_t bits = folded_offs_[word].exchange(0, std::memory_order_acquire);
      for (int at = 0; bits != 0; ++at, bits >>= 1) {
        if ((bits & 1) == 0) continue;
        const std::size_t bit = word * 64 + static_cast<std::size_t>(at);
        messages.push_back(note_off(static_cast<int>(bit / 128), static_cast<int>(bit % 128)));
      }
    }
    folds_taken_.store(folds, std::memory_order_release);
  }

  // How many messages were dropped so far (never a note-off).
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  static bool is_note_off(const MidiMessage& message) {
    return message.size == 3 && (message.kind() == midi::kNoteOff ||
                                 (message.kind() == midi::kNoteOn && message.bytes[2] == 0));
  }

 private:
  MidiRing ring_;
  std::array<std::atomic<std::uint64_t>, 16 * 128 / 64> folded_offs_{};
  std::atomic<std::uint64_t> folds_{0};        // note-offs folded, by the writer
  std::atomic<std::uint64_t> folds_taken_{0};  // how many of them the reader has taken
  std::atomic<std::uint64_t> dropped_{0};
  // The writer's own: for each channel and note, one past the ring position of its last
  // note-on queued since its last note-off (0: none); waiting while the reader has not
  // popped that far.
  std::array<std::size_t, 16 * 128> waiting_on_{};
};

}  // namespace kavra
