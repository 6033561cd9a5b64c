/*
 * Stores and reads interrupt vectors in segment 0 as four bytes each, low byte first, with the
 * offset before the segment, as a real-mode x86 processor lays them out.
 */
#include "platform/memory.h"

namespace kavra {

void Memory::set_vector(int number, std::uint16_t segment, std::uint16_t offset) {
  // The mask keeps the entry inside the 1024-byte table: 0x33 and 0x133 both give base 0xCC.
  const auto base = static_cast<std::uint16_t>(4 * (number & 0xFF));
  write(0, base, static_cast<std::uint8_t>(offset & 0xFF));
  write(0, base + 1, static_cast<std::uint8_t>(offset >> 8));
  write(0, base + 2, static_cast<std::uint8_t>(segment & 0xFF));
  write(0, base + 3, static_cast<std::uint8_t>(segment >> 8));
}

std::uint16_t Memory::vector_offset(int number) const {
  const auto base = static_cast<std::uint16_t>(4 * (number & 0xFF));
  return static_cast<std::uint16_t>(read(0, base) | (read(0, base + 1) << 8));
}

std::uint16_t Memory::vector_segment(int number) const {
  const auto base = static_cast<std::uint16_t>(4 * (number & 0xFF));
  return static_cast<std::uint16_t>(read(0, base + 2) | (read(0, base + 3) << 8));
}

}  // namespace kavra
