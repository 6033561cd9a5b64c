#pragma once

// One run of the real binary's `kavra --sound-check`, as the sound-server and JACK tests
// start it, and what it printed.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "sound_servers/leak_check.h"
#include "support/child_process.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {

struct SoundCheckRun {
  std::optional<int> status;  // empty when it did not end in time
  std::string out;
  std::string errors;

  // The milliseconds printed after `label` ("latency: 8.00 ms ..."), or -1.
  double ms_after(const std::string& label) const {
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + label.size(), nullptr);
  }
};

// Runs `kavra --sound-check` with `environment` added (and the leak checker's settings for
// the sound libraries), its output kept in `folder`.
inline SoundCheckRun run_sound_check(const ScratchFolder& folder,
                                     const std::map<std::string, std::string>& environment) {
  ChildProcess::Options options;
  options.arguments = {KAVRA_BINARY, "--sound-check"};
  options.environment = environment;
  options.environment.merge(leak_check_environment());
  options.stdout_path = folder.file("check.out");
  options.stderr_path = folder.file("check.err");
  ChildProcess check(options);
  SoundCheckRun result;
  result.status = check.wait_for_exit(kPatience_s);
  result.out = read_file(folder.file("check.out"));
  result.errors = read_file(folder.file("check.err"));
  return result;
}

}  // namespace kavra::testing
