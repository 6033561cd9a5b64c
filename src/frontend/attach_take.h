#pragma once

#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "take/live_take.h"

namespace kavra {

// Hangs a live take on the machine: its tone writers hear the speaker, and its recorder, if
// it records, hears every input the host applies. The terminal and window run functions share it.
inline void attach_take(LiveTake& take, Machine& machine, SpeakerFanOut& listeners) {
  listeners.add(take.speaker_listener());
  if (TakeRecorder* recorder = take.recorder()) {
    machine.input().set_listener(
        [recorder](const MachineInputEvent& input) { recorder->input_applied(input); });
  }
}

}  // namespace kavra
