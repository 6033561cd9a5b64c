#pragma once

#include "frontend/run.h"

namespace kavra::terminal {

// The terminal front-end's run function, with the program to run (KavraMain for kavra;
// tests hand in others). The one place EndOfPlay is caught for this front-end: every way
// out, a normal end or EndOfPlay, leaves through the same destructors, which restore the
// terminal, stop the sound and let its ramp and last buffers play out before the card
// closes. Then the message of the end, if any, goes to standard error, and an end by a
// signal ends the process by that signal. Returns the exit status.
int run_on_this_terminal(const RunOptions& options, const Program& program);

}  // namespace kavra::terminal
