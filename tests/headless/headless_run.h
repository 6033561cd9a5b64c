#pragma once

// Runs the real kavra binary headless on a script and splits its transcript into events.

#include <optional>
#include <string>
#include <vector>

namespace kavra::testing {

struct HeadlessRun {
  int exit_status = -1;
  std::vector<std::string> lines;  // standard output, one entry per line
  std::string error_output;        // standard error
};

// Runs the kavra binary with `arguments` (shell words, already quoted where needed).
HeadlessRun run_kavra(const std::string& arguments);

// Writes `script` to a temporary file and runs `kavra --script FILE` plus `extra_options`.
HeadlessRun run_kavra_script(const std::string& script, const std::string& extra_options = "");

// Writes `text` to a fresh temporary file whose name ends in `suffix`; returns its path.
std::string write_temporary_file(const std::string& text, const char* suffix);

// A transcript event line "T what rest".
struct TranscriptEvent {
  double seconds = 0;
  std::string what;  // play, tone, silent, exit, error, end
  std::string rest;  // after the word and its blank: the quoted music string, a divisor...
};

// The event lines of a transcript, screen dumps left out.
std::vector<TranscriptEvent> events_of(const std::vector<std::string>& lines);

// The events of one kind, in order.
std::vector<TranscriptEvent> events_named(const std::vector<TranscriptEvent>& events,
                                          const std::string& what);

// The screen dumps of a transcript: each the 77 lines from "screen T" to the palette.
std::vector<std::vector<std::string>> screen_dumps_of(const std::vector<std::string>& lines);

}  // namespace kavra::testing
