#pragma once

#include <string>

#include "frontend/run.h"

namespace kavra::terminal {

// The terminal front-end's run function, with the program to run (KavraMain for kavra;
// tests hand in others), on the shared live run (live_run.h): every way out, a normal end
// or EndOfPlay, restores the terminal, then stops the sound and lets its ramp and last
// buffers play out before the card closes. Then the message of the end, if any, goes to
// standard error, and an end by a signal ends the process by that signal. Returns the exit
// status.
int run_on_this_terminal(const RunOptions& options, const Program& program);

}  // namespace kavra::terminal

namespace kavra {

// The terminal front-end's entry point; returns the process exit status.
int run_terminal(const RunOptions& options);

// One paragraph for --help on the terminal front-end's key-release tier.
std::string terminal_tier_help();

// One paragraph for --help on the keyboard layout the terminal front-end reads, and why.
std::string terminal_layout_help(const RunOptions& options);

}  // namespace kavra
