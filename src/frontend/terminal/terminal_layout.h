#pragma once

#include <optional>
#include <string>

#include "frontend/terminal/layout_choice.h"
#include "frontend/terminal/layout_table.h"

namespace kavra::terminal {

// The layout the terminal front-end reads characters in, ready for the decoder.
struct TerminalLayout {
  LayoutTable table;
  LayoutChoice choice;
  std::string description;  // "German"
  // Why the chosen layout was not used and us was instead; empty when it was used.
  std::string problem;
};

// Chooses the layout and reads it. A layout that the user named (--layout, KAVRA_LAYOUT) and
// that cannot be read is an error (nothing, with `error` saying why); one taken from the
// system's settings gives way to us, with the reason in `problem`.
std::optional<TerminalLayout> resolve_terminal_layout(const LayoutSettings& settings,
                                                      std::string& error);

// The layout as xkeyboard-config writes it: "de" or "de(nodeadkeys)".
std::string layout_text(const LayoutName& name);

// The --help paragraph on the layout: which one, and where it came from.
std::string layout_help(const TerminalLayout& layout);

}  // namespace kavra::terminal
