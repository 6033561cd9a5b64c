#pragma once

#include <cstdint>
#include <vector>

namespace kavra {

// The real-mode memory of the emulated PC, as bytes at segment:offset. It holds the
// interrupt vector table (0000:0000-03FF), the BIOS data area (0040:0000-00FF) and the
// small ROM stubs the interrupt vectors point at.
class Memory {
 public:
  static constexpr std::uint32_t kSize = 1u << 20;
  static constexpr std::uint16_t kBiosDataSegment = 0x0040;
  static constexpr std::uint16_t kKeyboardFlagsOffset = 0x0017;  // absolute 0x417

  Memory() : bytes_(kSize, 0) {}

  static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kSize - 1);
  }
  std::uint8_t read(std::uint16_t segment, std::uint16_t offset) const {
    return bytes_[linear(segment, offset)];
  }
  void write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    bytes_[linear(segment, offset)] = value;
  }

  // Interrupt vector n as segment:offset.
  void set_vector(int number, std::uint16_t segment, std::uint16_t offset);
  std::uint16_t vector_segment(int number) const;
  std::uint16_t vector_offset(int number) const;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kavra
