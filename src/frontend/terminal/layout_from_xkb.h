#pragma once

#include <optional>
#include <string>

#include "frontend/terminal/layout_table.h"

namespace kavra::terminal {

// A keyboard layout as xkeyboard-config names it: "de", or "de" with variant "nodeadkeys".
struct LayoutName {
  std::string layout;
  std::string variant;
  bool operator==(const LayoutName&) const = default;
};

struct LoadedLayout {
  LayoutTable table;
  std::string description;  // xkeyboard-config's own name for it, "German"
};

// Reads a layout from the system's xkeyboard-config data through libxkbcommon, for a PC
// keyboard with the extra ISO key (pc105). Each character is placed at the first of: a key
// unshifted, a key with Shift, the extra ISO key (unplayable), a dead key's own character
// (the dead key, then space), a key with AltGr, AltGr and Shift, and last a character that
// a dead key composes with the key struck after it, which counts as that key. Nothing, with
// `error` saying why, when the data lacks the layout.
std::optional<LoadedLayout> load_layout_from_xkb(const LayoutName& name, std::string& error);

}  // namespace kavra::terminal
