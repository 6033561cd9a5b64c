#pragma once

#include <cstdint>

namespace kavra::terminal {

// One change of a physical key of the emulated keyboard, as the front-end hands it on.
struct MachineKey {
  enum class Kind : std::uint8_t {
    kPress,    // the key goes down
    kRelease,  // the key goes up
    kRepeat,   // the real keyboard repeated the held key
  };
  Kind kind = Kind::kPress;
  std::uint8_t make_code = 0;
  bool operator==(const MachineKey&) const = default;
};

}  // namespace kavra::terminal
