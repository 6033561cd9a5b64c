#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavra {

// Code page 437, the character set of the PC's text screen.

// The Unicode code point that shows glyph `code`. Control codes map to their CP437
// pictures (1 is U+263A and so on); 0 and 255 map to U+0020 and U+00A0.
char32_t cp437_to_unicode(std::uint8_t code);

// Encodes a UTF-8 text in CP437, one byte per code point. A code point that CP437 lacks
// becomes '?'. Lets the program write "╬" in its source and print byte 206.
std::string cp437(std::string_view utf8);

// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kavra
