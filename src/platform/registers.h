#pragma once

#include <cstdint>

namespace kavra {

// The register record that a software interrupt takes and returns, in the order the
// program's procedures expect: AX, BX, CX, DX, BP, SI, DI, FLAGS.
struct InterruptRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t bp = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t flags = 0;
};

inline std::uint8_t low_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
inline std::uint8_t high_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

}  // namespace kavra
