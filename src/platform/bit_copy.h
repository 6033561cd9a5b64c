#pragma once

#include <cstring>
#include <type_traits>

namespace kavra {

// The bits of `value` as a `To` of the same size, as std::bit_cast gives them; kept here
// because not every standard library the program is built with has std::bit_cast yet.
template <class To, class From>
To bit_copy(const From& value) {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To bits;
  std::memcpy(&bits, &value, sizeof(To));
  return bits;
}

}  // namespace kavra
