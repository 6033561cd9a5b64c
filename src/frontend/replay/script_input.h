#pragma once

#include "frontend/replay/script.h"
#include "platform/machine_input.h"

namespace kavra {

// Applies a script's key or mouse line to the machine, as the input API takes it; false,
// with nothing done, for MIDI and screen lines, which need their reader's own state.
bool apply_key_or_mouse_line(MachineInput& input, const ScriptAction& action);

}  // namespace kavra
