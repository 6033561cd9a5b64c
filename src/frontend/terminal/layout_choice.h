#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/terminal/layout_from_xkb.h"

namespace kavra::terminal {

// Which keyboard layout the terminal's characters are read in, and where that came from.
struct LayoutChoice {
  LayoutName name;
  std::string source;  // "--layout", "KAVRA_LAYOUT", ..., or "" for the built-in default
  bool operator==(const LayoutChoice&) const = default;
};

// What the choice is made from: each setting as found, or nothing where it is absent.
struct LayoutSettings {
  std::optional<std::string> option;               // --layout NAME
  std::optional<std::string> kavra_layout;         // KAVRA_LAYOUT
  std::optional<std::string> xkb_default_layout;   // XKB_DEFAULT_LAYOUT
  std::optional<std::string> xkb_default_variant;  // XKB_DEFAULT_VARIANT
  std::optional<std::string> keyboard_file;        // the text of /etc/default/keyboard
};

inline constexpr const char* kKeyboardFile = "/etc/default/keyboard";

// The first of --layout, KAVRA_LAYOUT, XKB_DEFAULT_LAYOUT (with XKB_DEFAULT_VARIANT) and the
// keyboard file's XKBLAYOUT (with its XKBVARIANT) that names a layout, else us. A name may
// carry its variant, "de(nodeadkeys)"; of a list, "us,de", the first counts; "uk" is
// xkeyboard-config's "gb".
LayoutChoice choose_layout(const LayoutSettings& settings);

// The settings as this process finds them, with the option and KAVRA_LAYOUT given (the run's
// settings read that once).
LayoutSettings layout_settings_from_system(const std::optional<std::string>& option,
                                           const std::optional<std::string>& kavra_layout);

// The value of a `NAME="value"` line of a shell-style settings file, quotes removed.
std::optional<std::string> setting_in_file(std::string_view text, std::string_view name);

}  // namespace kavra::terminal
