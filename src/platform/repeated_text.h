#pragma once

#include <string>
#include <string_view>

#include "platform/error_report.h"

namespace kavra {

// `count` copies of the first character of `text`, the run of one character that the
// drawing procedures print. An empty text or a negative count is a value the console
// cannot take, so the program ends there, before the line that needs the run is printed.
inline std::string repeated_text(const ErrorReport& errors, std::string_view text, int count) {
  if (text.empty() || count < 0) errors.illegal_function_call();
  return std::string(static_cast<std::size_t>(count), text.front());
}

}  // namespace kavra
