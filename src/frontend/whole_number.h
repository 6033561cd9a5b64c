#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace kavra {

// Reads `text`, all of it a decimal whole number (a leading minus allowed), into `value`
// when it is from `lowest` to `highest`; false, with `value` left alone, otherwise.
inline bool whole_number_in(std::string_view text, int lowest, int highest, int& value) {
  int parsed = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (problem != std::errc{} || end != text.data() + text.size()) return false;
  if (parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

// What a whole-number setting or option takes, and what holds when it is not given: the
// one place its texts (the error line, --help, the man page) take the numbers from.
struct WholeNumberRange {
  std::string_view unit;  // "frames", "milliseconds", "channel"
  int lowest;
  int highest;
  int default_value;

  // Reads `text`, a decimal whole number from `lowest` to `highest`, into `value`.
  bool read(std::string_view text, int& value) const {
    return whole_number_in(text, lowest, highest, value);
  }
  // "from 32 to 8192".
  std::string bounds() const {
    return "from " + std::to_string(lowest) + " to " + std::to_string(highest);
  }
};

}  // namespace kavra
