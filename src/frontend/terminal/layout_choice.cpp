/*
 * Picks the keyboard layout from several settings and says which one decided. One function gathers
 * the settings from the system, and the choice itself then works on those values alone, trying
 * them in a fixed order until one names a layout. The keyboard file is carried as raw text and
 * searched only when the earlier settings name nothing.
 */
#include "frontend/terminal/layout_choice.h"

#include <fstream>
#include <sstream>

#include "frontend/environment.h"

namespace kavra::terminal {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The first entry of a comma-separated list.
std::string first_of(std::string_view list) {
  // Without a comma, find gives npos and substr takes the whole list. A list such as ",de" yields
  // an empty name.
  return std::string(trimmed(list.substr(0, list.find(','))));
}

// "de(nodeadkeys)" or "de" with a separate variant.
LayoutName name_of(std::string_view layout, std::string_view variant) {
  LayoutName name{first_of(layout), first_of(variant)};
  const auto open = name.layout.find('(');
  // For "de(nodeadkeys)", open is 2 and the size 14, so the variant is the 10 characters from 3.
  // It replaces a separately given variant, and must be copied out before the resize cuts it off.
  if (open != std::string::npos && name.layout.ends_with(")")) {
    name.variant = name.layout.substr(open + 1, name.layout.size() - open - 2);
    name.layout.resize(open);
  }
  // The United Kingdom's layout is "gb" to xkeyboard-config, "uk" to most people.
  if (name.layout == "uk") name.layout = "gb";
  return name;
}

}  // namespace

LayoutChoice choose_layout(const LayoutSettings& settings) {
  // A setting that is present but blank counts as absent, so the next source gets its turn.
  auto names_one = [](const std::optional<std::string>& value) {
    return value && !first_of(*value).empty();
  };
  if (names_one(settings.option)) return {name_of(*settings.option, ""), "--layout"};
  if (names_one(settings.kavra_layout))
    return {name_of(*settings.kavra_layout, ""), "KAVRA_LAYOUT"};
  if (names_one(settings.xkb_default_layout)) {
    return {name_of(*settings.xkb_default_layout, settings.xkb_default_variant.value_or("")),
            "XKB_DEFAULT_LAYOUT"};
  }
  if (settings.keyboard_file) {
    const auto layout = setting_in_file(*settings.keyboard_file, "XKBLAYOUT");
    if (names_one(layout)) {
      // The variant comes from the same source as the layout, so one meant for another layout is
      // never mixed in.
      const auto variant = setting_in_file(*settings.keyboard_file, "XKBVARIANT");
      return {name_of(*layout, variant.value_or("")), kKeyboardFile};
    }
  }
  return {LayoutName{"us", ""}, ""};
}

LayoutSettings layout_settings_from_system(const std::optional<std::string>& option,
                                           const std::optional<std::string>& kavra_layout) {
  auto environment = [](const char* name) -> std::optional<std::string> {
    if (const auto value = environment_value(name)) return std::string(*value);
    return std::nullopt;
  };
  LayoutSettings settings{option, kavra_layout, environment("XKB_DEFAULT_LAYOUT"),
                          environment("XKB_DEFAULT_VARIANT"), std::nullopt};
  // A file that can't be opened leaves keyboard_file empty, and the choice can still fall back to
  // "us".
  if (std::ifstream file(kKeyboardFile); file) {
    std::stringstream text;
    text << file.rdbuf();
    settings.keyboard_file = text.str();
  }
  return settings;
}

std::optional<std::string> setting_in_file(std::string_view text, std::string_view name) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("export ")) line = trimmed(line.substr(7));
    // The "=" must follow the name directly, so XKBLAYOUT does not match a longer name that begins
    // with it.
    if (!line.starts_with(name) || line.substr(name.size()).substr(0, 1) != "=") continue;
    std::string_view value = trimmed(line.substr(name.size() + 1));
    // The size check keeps a lone quote mark from serving as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = std::string(value);  // the last assignment wins, as in the shell
  }
  return found;
}

}  // namespace kavra::terminal
