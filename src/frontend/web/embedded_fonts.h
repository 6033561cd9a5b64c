#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavra::web {

// A console font file as the build machine had it (decompressed), built into the page,
// which cannot read the user's font files.
struct EmbeddedFont {
  const char* name;
  std::span<const std::uint8_t> bytes;
};

// The window's console fonts that the build found, best first (generated at build time).
std::span<const EmbeddedFont> embedded_fonts();

}  // namespace kavra::web
