#include "frontend/terminal/character_set.h"

#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>

namespace kavra::terminal {
namespace {

// Stand-ins for the codes that are not printable ASCII, two characters each: the kind
// ('a' ASCII, 'd' DEC line drawing, 's' solid) and the byte. Codes 20-7E show as themselves.
constexpr std::string_view kControls =  // 00-1F
    "a aoaoavd`a+a^d~a#aoa#aoaoadada*a>a<a|a!aPaSa#a|a^ava>a<dma-a^av";
constexpr std::string_view kHigh =  // 80-FF
    "aCauaeaaaaaaaaacaeaeaeaiaiaiaAaA"
    "aEaaaAaoaoaoauauayaOaUacd}aYaPaf"
    "aaaiaoauanaNaaaoa?a-a-a/a/a!a<a>"
    "dadadadxdudududkdkdudxdkdjdjdjdk"
    "dmdvdwdtdqdndtdtdmdldvdwdtdqdndv"
    "dvdwdwdmdmdldldndndjdls dsa|a|do"
    "aaaBard{aEasauataOaOaOada8aoaean"
    "a=dgdzdya(a)a/a~dfd~d~ava#a2a#a ";

NarrowGlyph from_entry(std::string_view entries, std::size_t index) {
  const char kind = entries[2 * index];
  const char byte = entries[2 * index + 1];
  if (kind == 'd') return {NarrowGlyph::Kind::kLineDrawing, byte};
  if (kind == 's') return {NarrowGlyph::Kind::kSolid, ' '};
  return {NarrowGlyph::Kind::kAscii, byte};
}

std::string lower_without_dashes(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

CharacterSet character_set_of_codeset(std::string_view codeset) {
  return lower_without_dashes(codeset) == "utf8" ? CharacterSet::kUtf8
                                                 : CharacterSet::kAsciiWithLineDrawing;
}

std::string codeset_of_environment_locale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  // A locale the system does not have falls back to "C", as every other program's would.
  std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

NarrowGlyph narrow_glyph_of(std::uint8_t code) {
  if (code < 0x20) return from_entry(kControls, code);
  if (code == 0x7F) return {NarrowGlyph::Kind::kAscii, '^'};
  if (code < 0x80) return {NarrowGlyph::Kind::kAscii, static_cast<char>(code)};
  return from_entry(kHigh, code - 0x80u);
}

std::string narrow_character_set_note(std::string_view codeset) {
  return "this terminal's character set is " + std::string(codeset) +
         ", so lines and blocks were drawn with stand-ins; in a UTF-8 locale (for example "
         "LANG=C.UTF-8) they show in full";
}

}  // namespace kavra::terminal
