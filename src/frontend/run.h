#pragma once

#include <string>

namespace kavra {

// What the command line asked for, shared by every front-end.
struct RunOptions {
  bool mouse = true;           // --no-mouse leaves the mouse driver out
  std::string script_path;     // --script FILE ("-" for standard input)
};

// Each front-end's entry point; returns the process exit status.
int RunHeadless(const RunOptions& options);
int RunTerminal(const RunOptions& options);
int RunWindow(const RunOptions& options);

// Whether an SDL video display can be opened (a window front-end is possible).
bool WindowDisplayAvailable();

// One paragraph for --help on the terminal front-end's key-release tier.
std::string TerminalTierHelp();

}  // namespace kavra
