// Feeds arbitrary text to the headless script reader. Whatever the bytes, it must either
// name an invalid line or give a timeline that keeps its own promises: actions in time
// order, inside the script's length, on the screen's cells, with known keys.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontend/replay/script.h"

namespace {

// Stops the run with a crash libFuzzer reports, when a promise is broken.
void require(bool holds) {
  if (!holds) __builtin_trap();
}

int count_lines(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kavra::ScriptParse parsed = kavra::parse_script(text);
  if (!parsed.ok()) {
    require(parsed.error->line >= 1 && parsed.error->line <= count_lines(text));
    require(!parsed.error->message.empty());
    require(parsed.script.actions.empty());
    return 0;
  }
  const kavra::Script& script = parsed.script;
  require(script.end_us >= 0);
  require(script.start_seconds_since_midnight >= 0 &&
          script.start_seconds_since_midnight < 24 * 3600.0);
  std::int64_t previous_us = 0;
  int previous_line = 0;
  for (const kavra::ScriptAction& action : script.actions) {
    require(action.at_us >= previous_us && action.at_us <= script.end_us);
    require(action.line > previous_line && action.line <= count_lines(text));
    previous_us = action.at_us;
    previous_line = action.line;
    using Kind = kavra::ScriptAction::Kind;
    if (action.kind == Kind::kPress || action.kind == Kind::kRelease) {
      require(action.make_code != 0 && action.make_code < 0x80);
    }
    if (action.kind == Kind::kMoveMouse) {
      require(action.row >= 1 && action.row <= 25);
      require(action.column >= 1 && action.column <= 80);
    }
  }
  return 0;
}
