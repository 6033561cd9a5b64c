#pragma once

// A speaker listener that records what it is told, for the sound tests.

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/speaker.h"

namespace kavra::testing {

struct SpeakerEvent {
  std::uint64_t frame;
  std::optional<std::uint16_t> divisor;  // nullopt: silent
  bool operator==(const SpeakerEvent&) const = default;
};

inline void PrintTo(const SpeakerEvent& event, std::ostream* out) {
  *out << "{frame " << event.frame << ", ";
  if (event.divisor) {
    *out << "tone " << *event.divisor << "}";
  } else {
    *out << "silent}";
  }
}

class SpeakerEvents : public SpeakerListener {
 public:
  // Records into `events`; calls back into `speaker` to show the lock is not held.
  explicit SpeakerEvents(Speaker& speaker) : speaker_(speaker) { speaker_.set_listener(this); }
  ~SpeakerEvents() override { speaker_.set_listener(nullptr); }

  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    events.push_back({frame, divisor});
    frames_rendered_when_told.push_back(speaker_.frames_rendered());
  }

  std::vector<SpeakerEvent> events;
  std::vector<std::uint64_t> frames_rendered_when_told;

 private:
  Speaker& speaker_;
};

// Frames of the 48 kHz clock that `counts` player counts take when they begin on a frame.
inline std::uint64_t frames_of_counts(std::uint64_t counts) {
  constexpr std::uint64_t kTimer_hz = kTimerHz;
  const std::uint64_t units = counts * Speaker::kTimerPeriodsPerCount * kSampleRate_hz;
  return (units + kTimer_hz - 1) / kTimer_hz;
}

}  // namespace kavra::testing
