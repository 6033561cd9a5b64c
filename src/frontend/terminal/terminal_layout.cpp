/*
 * Turns the keyboard settings into a loaded key table and into the text that tells the user about
 * it. resolve_terminal_layout() takes the chosen name, tries to load it, then either fails or
 * falls back to the built-in us table. The result carries its choice, description and problem
 * along, and layout_help() builds its last sentences from them.
 */
#include "frontend/terminal/terminal_layout.h"

namespace kavra::terminal {
namespace {

// Decides between error and fallback in resolve_terminal_layout(), so these strings must match the
// source that choose_layout() fills in.
bool named_by_user(const LayoutChoice& choice) {
  return choice.source == "--layout" || choice.source == "KAVRA_LAYOUT";
}

}  // namespace

std::optional<TerminalLayout> resolve_terminal_layout(const LayoutSettings& settings,
                                                      std::string& error) {
  const LayoutChoice choice = choose_layout(settings);
  std::string problem;
  if (auto loaded = load_layout_from_xkb(choice.name, problem)) {
    return TerminalLayout{std::move(loaded->table), choice, loaded->description, ""};
  }
  if (named_by_user(choice)) {
    error = problem;
    return std::nullopt;
  }
  // Without xkeyboard-config's data the US layout still works: it is the emulated keyboard's.
  TerminalLayout us{LayoutTable::us(), {LayoutName{"us", ""}, ""}, "English (US)", ""};
  // A failed load of plain us is not reported, as the built-in table stands in for it.
  if (choice.name != us.choice.name) {
    us.problem = problem + " (from " + choice.source + "), so us is used";
  }
  return us;
}

std::string layout_text(const LayoutName& name) {
  return name.variant.empty() ? name.layout : name.layout + "(" + name.variant + ")";
}

std::string layout_help(const TerminalLayout& layout) {
  std::string text =
      "Keyboard layout. Keys count by their place, as on a US keyboard. Terminals without\n"
      "the kitty protocol send characters, read as keys of an xkeyboard-config layout\n"
      "(AltGr and dead-key characters count as their key): --layout NAME or KAVRA_LAYOUT\n"
      "(us, uk, de, fr, ..., de(nodeadkeys)), else XKB_DEFAULT_LAYOUT, else XKBLAYOUT in\n" +
      std::string(kKeyboardFile) + ", else us.\n";
  text += "The terminal front-end reads " + layout_text(layout.choice.name);
  if (!layout.description.empty()) text += " (" + layout.description + ")";
  // The us fallback has an empty source, so it reads as the default even when another layout
  // failed.
  if (layout.choice.source.empty()) {
    text += ", the default";
  } else if (layout.choice.source == "--layout") {
    text += ", from --layout";
  } else {
    text += ", from " + layout.choice.source;
  }
  text += ".\n";
  if (!layout.problem.empty()) text += "(" + layout.problem + ".)\n";
  return text;
}

}  // namespace kavra::terminal
