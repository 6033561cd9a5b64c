#pragma once

#include <cstdlib>
#include <optional>
#include <string_view>

namespace kavra {

// The value of the environment variable `name`, or nothing when it is not set.
inline std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// Whether the environment variable `name` is set to something other than "".
inline bool environment_names_something(const char* name) {
  const auto value = environment_value(name);
  return value && !value->empty();
}

}  // namespace kavra
