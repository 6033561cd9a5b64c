// The --help paragraph on the keyboard layout the terminal front-end reads.

#include <string>

#include "frontend/terminal/run_terminal.h"
#include "frontend/terminal/terminal_layout.h"
#include "frontend/wrapped_text.h"

namespace kavra {

std::string terminal_layout_help(const RunOptions& options) {
  std::string error;
  const auto layout = terminal::resolve_terminal_layout(
      terminal::layout_settings_from_system(options.layout, options.kavra_layout), error);
  if (!layout) {
    return wrapped("", "Keyboard layout: the terminal front-end cannot read it: " + error + ".", 0);
  }
  return terminal::layout_help(*layout);
}

}  // namespace kavra
