#pragma once

// The leak checker's settings for the real binary in a sanitizer build: the sound
// libraries' own leaks suppressed (see lsan_suppressions.txt), with full stacks where the
// unwinder can find them.

#include <cstdlib>
#include <map>
#include <string>

namespace kavra::testing {

inline std::map<std::string, std::string> leak_check_environment() {
  auto joined = [](const char* name, const std::string& ours) {
    const char* own = std::getenv(name);
    return own != nullptr && own[0] != '\0' ? std::string(own) + ":" + ours : ours;
  };
  return {
      {"LSAN_OPTIONS", joined("LSAN_OPTIONS", "suppressions=" KAVRA_SOURCE_DIR
                                              "/tests/sound_servers/lsan_suppressions.txt")},
      {"ASAN_OPTIONS", joined("ASAN_OPTIONS", "fast_unwind_on_malloc=0")},
  };
}

}  // namespace kavra::testing
