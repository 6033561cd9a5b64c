#pragma once

#include "frontend/run.h"

namespace kavra::window {

// The window front-end's run function, with the program to run (KavraMain for kavra;
// tests hand in others), on the shared live run (live_run.h): however play ends, the sound
// stops with its ramp and plays out, and the window closes; then the message of the end,
// if any, goes to standard error, and an end by a signal ends the process by that signal.
// Returns the exit status.
int run_window_program(const RunOptions& options, const Program& program);

}  // namespace kavra::window

namespace kavra {

// The window front-end's entry point; returns the process exit status.
int run_window(const RunOptions& options);

// Whether an SDL video display can be opened (a window front-end is possible).
bool window_display_available();

}  // namespace kavra
