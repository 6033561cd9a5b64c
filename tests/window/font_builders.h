#pragma once

// Small PSF fonts built in memory, so the font code can be tested on known bytes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace kavra::testing {

// One glyph: its rows (a byte per row, leftmost pixel in bit 7, or two bytes per row for a
// wider font) and the code points its table entry lists; `sequence` adds a combining
// sequence after them, which names no glyph on its own.
struct GlyphEntry {
  std::vector<std::uint8_t> rows;
  std::vector<char32_t> code_points;
  std::vector<char32_t> sequence;
};

// A PSF1 font of 256 glyphs (8 wide, `height` high) with a Unicode table; glyphs beyond
// those given are blank with no code points.
inline std::vector<std::uint8_t> build_psf1(int height, const std::vector<GlyphEntry>& glyphs) {
  std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x02, static_cast<std::uint8_t>(height)};
  for (std::size_t g = 0; g < 256; ++g) {
    for (int y = 0; y < height; ++y) {
      const bool given = g < glyphs.size() && static_cast<std::size_t>(y) < glyphs[g].rows.size();
      bytes.push_back(given ? glyphs[g].rows[static_cast<std::size_t>(y)] : 0);
    }
  }
  auto put16 = [&bytes](std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  for (std::size_t g = 0; g < 256; ++g) {
    if (g < glyphs.size()) {
      for (char32_t c : glyphs[g].code_points) put16(c);
      if (!glyphs[g].sequence.empty()) {
        put16(0xFFFE);
        for (char32_t c : glyphs[g].sequence) put16(c);
      }
    }
    put16(0xFFFF);
  }
  return bytes;
}

// A PSF2 font of `count` glyphs, `width` x `height`, with a UTF-8 Unicode table.
inline std::vector<std::uint8_t> build_psf2(int width, int height, int count,
                                            const std::vector<GlyphEntry>& glyphs) {
  const int bytes_per_row = (width + 7) / 8;
  const int glyph_size = bytes_per_row * height;
  std::vector<std::uint8_t> bytes;
  auto put32 = [&bytes](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put32(0x864AB572);
  put32(0);
  put32(32);
  put32(1);
  put32(static_cast<std::uint32_t>(count));
  put32(static_cast<std::uint32_t>(glyph_size));
  put32(static_cast<std::uint32_t>(height));
  put32(static_cast<std::uint32_t>(width));
  for (int g = 0; g < count; ++g) {
    for (int i = 0; i < glyph_size; ++i) {
      const auto index = static_cast<std::size_t>(g);
      const bool given =
          index < glyphs.size() && static_cast<std::size_t>(i) < glyphs[index].rows.size();
      bytes.push_back(given ? glyphs[index].rows[static_cast<std::size_t>(i)] : 0);
    }
  }
  for (int g = 0; g < count; ++g) {
    const auto index = static_cast<std::size_t>(g);
    if (index < glyphs.size()) {
      std::string utf8;
      for (char32_t c : glyphs[index].code_points) append_utf8(utf8, c);
      if (!glyphs[index].sequence.empty()) {
        utf8 += '\xFE';
        for (char32_t c : glyphs[index].sequence) append_utf8(utf8, c);
      }
      bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    }
    bytes.push_back(0xFF);
  }
  return bytes;
}

// Sixteen rows of one byte each.
inline std::vector<std::uint8_t> rows16(std::uint8_t bits) {
  return std::vector<std::uint8_t>(16, bits);
}

}  // namespace kavra::testing
