#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavra::terminal {

// What the terminal's locale lets us write: UTF-8, or only 7-bit ASCII together with the
// DEC special graphics set (which every VT100-like terminal has for drawing lines). In any
// other character set the bytes of UTF-8 would show as foreign letters, and some of them
// (0x80-0x9F) act as control codes that move the cursor.
enum class CharacterSet : std::uint8_t { kUtf8, kAsciiWithLineDrawing };

// The set for a locale's codeset name as nl_langinfo(CODESET) reports it ("UTF-8",
// "ANSI_X3.4-1968", "ISO-8859-1", ...).
CharacterSet character_set_of_codeset(std::string_view codeset);

// The codeset of the locale the environment asks for (LC_ALL, LC_CTYPE, LANG). The
// process's own locale is left as it was.
std::string codeset_of_environment_locale();

// How a terminal without UTF-8 shows a CP437 glyph.
struct NarrowGlyph {
  enum class Kind : std::uint8_t {
    kAscii,        // `byte` in the ASCII set
    kLineDrawing,  // `byte` in the DEC special graphics set (q is a horizontal line, ...)
    kSolid,        // a blank painted in the cell's foreground colour (the full block)
  };
  Kind kind = Kind::kAscii;
  char byte = ' ';  // 0x20-0x7E
};

// The nearest stand-in for CP437 code `code`: frames and lines from the line-drawing set
// (double lines as single ones), the shades as its checkerboard, letters without their
// accents, and an ASCII look-alike for the rest.
NarrowGlyph narrow_glyph_of(std::uint8_t code);

// The line that says, once the terminal is restored, how to see the real glyphs.
std::string narrow_character_set_note(std::string_view codeset);

}  // namespace kavra::terminal
