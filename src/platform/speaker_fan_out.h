#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/speaker.h"

namespace kavra {

// Passes each speaker change on to several listeners in the order they were added (the
// transcript, a MIDI port, a recorder of the tones). Listeners are not owned; add and
// remove them only while nothing renders.
class SpeakerFanOut : public SpeakerListener {
 public:
  void add(SpeakerListener* listener) {
    if (listener != nullptr) listeners_.push_back(listener);
  }
  void remove(SpeakerListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  }
  bool empty() const { return listeners_.empty(); }

  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    for (SpeakerListener* listener : listeners_) listener->speaker_changed(frame, divisor);
  }

 private:
  std::vector<SpeakerListener*> listeners_;
};

}  // namespace kavra
