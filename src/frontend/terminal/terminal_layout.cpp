/*
 * Loads the chosen keyboard layout, falls back to the built-in us table where that is allowed, and
 * words the result for the help text. The help is written from the resolved result alone, so it
 * names the layout in use after any fallback.
 */
#include "frontend/terminal/terminal_layout.h"

#include "frontend/wrapped_text.h"

namespace kavra::terminal {
namespace {

// Matches the exact source text; any other source, an empty one included, takes the fallback
// instead of failing.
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
  // A plain us that failed to load is replaced without a note, since the layout stays the same.
  // For another name, the failed choice's source survives only in this text, because the
  // fallback's own source is empty and layout_help reads that as the default.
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
      "Keyboard layout. Keys count by their place, as on a US keyboard. Terminals\n"
      "without the kitty protocol send characters, read as keys of an xkeyboard-config\n"
      "layout (AltGr and dead-key characters count as their key): --layout NAME or\n"
      "KAVRA_LAYOUT (us, uk, de, fr, ..., de(nodeadkeys)), else XKB_DEFAULT_LAYOUT,\n"
      "else XKBLAYOUT in " +
      std::string(kKeyboardFile) + ", else us.\n";
  std::string reads = "The terminal front-end reads " + layout_text(layout.choice.name);
  if (!layout.description.empty()) reads += " (" + layout.description + ")";
  if (layout.choice.source.empty()) {
    reads += ", the default";
  } else {
    reads += ", from " + layout.choice.source;
  }
  text += wrapped("", reads + ".", 0);
  // The problem text is stored without a full stop, which is added here.
  if (!layout.problem.empty()) text += wrapped("", "(" + layout.problem + ".)", 0);
  return text;
}

}  // namespace kavra::terminal
