/*
 * Turns the bytes of a PSF font, version 1 or 2, into glyph bitmaps and a map from code point to
 * glyph, and answers lookups from them. parse reads either header into the same fields, checks the
 * sizes before copying the bitmaps, and walks the Unicode table last, since it starts where the
 * bitmaps end. glyph_for gives the glyph number that pixel takes; both only read what parse filled
 * in.
 */
#include "frontend/picture/psf_font.h"

namespace kavra {
namespace {

constexpr std::uint8_t kPsf1Magic0 = 0x36;
constexpr std::uint8_t kPsf1Magic1 = 0x04;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

constexpr std::uint32_t kPsf2Magic = 0x864AB572;
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

// Anything larger is no console font.
constexpr std::uint32_t kMaxGlyphs = 65536;
constexpr std::uint32_t kMaxGlyphSide = 64;

// The caller makes sure that four bytes lie at `at`. Each byte is widened to unsigned before its
// shift, so a top byte of 0x80 or more never shifts into a sign bit. The bytes 72 B5 4A 86 give
// 0x864AB572.
std::uint32_t little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at `at`; advances `at`. Returns nullopt for a malformed one
// (and still advances by one byte).
std::optional<char32_t> decode_utf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  const std::uint8_t lead = bytes[at++];
  int continuation = 0;
  char32_t code_point = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    continuation = 1;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    continuation = 2;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    continuation = 3;
    code_point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < continuation; ++i) {
    // The byte that breaks a sequence off is left unread. A separator there (0xFF & 0xC0 is 0xC0,
    // not 0x80) is thus still seen by parse and ends its glyph.
    if (at >= bytes.size() || (bytes[at] & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (bytes[at++] & 0x3F);
  }
  return code_point;
}

}  // namespace

std::optional<PsfFont> PsfFont::parse(std::span<const std::uint8_t> bytes, std::string& error) {
  PsfFont font;
  std::size_t bitmaps_at = 0;
  std::size_t glyph_bytes = 0;
  bool has_table = false;
  bool psf2 = false;
  if (bytes.size() >= 4 && bytes[0] == kPsf1Magic0 && bytes[1] == kPsf1Magic1) {
    const std::uint8_t mode = bytes[2];
    font.glyph_count_ = (mode & kPsf1Mode512) ? 512 : 256;
    font.width_ = 8;
    font.height_ = bytes[3];
    font.bytes_per_row_ = 1;
    glyph_bytes = bytes[3];
    bitmaps_at = 4;
    has_table = (mode & kPsf1ModeHasTable) != 0;
  } else if (bytes.size() >= 32 && little_endian_32(bytes, 0) == kPsf2Magic) {
    psf2 = true;
    const std::uint32_t header_size = little_endian_32(bytes, 8);
    const std::uint32_t flags = little_endian_32(bytes, 12);
    const std::uint32_t count = little_endian_32(bytes, 16);
    const std::uint32_t size = little_endian_32(bytes, 20);
    const std::uint32_t height = little_endian_32(bytes, 24);
    const std::uint32_t width = little_endian_32(bytes, 28);
    // The sides are bounded before they are multiplied, so the product stays small. Rows are
    // padded to whole bytes: a 12x24 glyph takes 2 bytes a row, so `size` must be 48.
    if (count == 0 || count > kMaxGlyphs || width == 0 || width > kMaxGlyphSide || height == 0 ||
        height > kMaxGlyphSide || size != height * ((width + 7) / 8) || header_size < 32 ||
        header_size > bytes.size()) {
      error = "not a usable PSF2 font (bad header)";
      return std::nullopt;
    }
    font.glyph_count_ = static_cast<int>(count);
    font.width_ = static_cast<int>(width);
    font.height_ = static_cast<int>(height);
    font.bytes_per_row_ = static_cast<int>((width + 7) / 8);
    glyph_bytes = size;
    bitmaps_at = header_size;
    has_table = (flags & kPsf2HasTable) != 0;
  } else {
    error = "not a PSF font";
    return std::nullopt;
  }
  // Only a version 1 header can bring a zero height this far, as the branch above has refused it
  // for version 2.
  if (font.height_ == 0) {
    error = "not a usable PSF font (glyphs of height 0)";
    return std::nullopt;
  }
  const std::size_t bitmaps_size = glyph_bytes * static_cast<std::size_t>(font.glyph_count_);
  // Both branches leave bitmaps_at within the bytes, so this unsigned subtraction cannot wrap.
  if (bytes.size() - bitmaps_at < bitmaps_size) {
    error = "PSF font is cut short";
    return std::nullopt;
  }
  font.bitmaps_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bitmaps_at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(bitmaps_at + bitmaps_size));

  font.has_unicode_table_ = has_table;
  if (!has_table) return font;
  // The table lists, glyph by glyph, the single code points the glyph shows, then
  // optionally sequences of combining code points, then a separator. Only the single
  // code points name a glyph; the first glyph to name a code point keeps it.
  std::size_t at = bitmaps_at + bitmaps_size;
  int glyph = 0;
  bool in_sequences = false;
  // A table that ends early is no error: the glyphs it did not reach are just not named by any
  // code point.
  while (glyph < font.glyph_count_ && at < bytes.size()) {
    char32_t code_point = 0;
    if (psf2) {
      // Neither 0xFF nor 0xFE occurs in UTF-8, so both marks can be tested before decoding.
      if (bytes[at] == kPsf2Separator) {
        ++at;
        ++glyph;
        in_sequences = false;
        continue;
      }
      if (bytes[at] == kPsf2StartSequence) {
        ++at;
        in_sequences = true;
        continue;
      }
      const auto decoded = decode_utf8(bytes, at);
      // decode_utf8 has already moved `at` on, so skipping a malformed sequence cannot stall the
      // loop.
      if (!decoded) continue;
      code_point = *decoded;
    } else {
      if (at + 1 >= bytes.size()) break;
      const std::uint16_t value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (value == kPsf1Separator) {
        ++glyph;
        in_sequences = false;
        continue;
      }
      if (value == kPsf1StartSequence) {
        in_sequences = true;
        continue;
      }
      code_point = value;
    }
    // Code points inside a sequence are still read, to keep the place in the table, but are not
    // recorded.
    if (!in_sequences) font.glyph_of_code_point_.try_emplace(code_point, glyph);
  }
  return font;
}

std::optional<int> PsfFont::glyph_for(char32_t code_point) const {
  if (!has_unicode_table_) {
    if (code_point < static_cast<char32_t>(glyph_count_)) return static_cast<int>(code_point);
    return std::nullopt;
  }
  const auto found = glyph_of_code_point_.find(code_point);
  if (found == glyph_of_code_point_.end()) return std::nullopt;
  return found->second;
}

bool PsfFont::pixel(int glyph, int x, int y) const {
  // Anything outside the glyph or the font reads as unset, which keeps the index below within
  // bitmaps_.
  if (glyph < 0 || glyph >= glyph_count_ || x < 0 || x >= width_ || y < 0 || y >= height_) {
    return false;
  }
  // With 12x24 glyphs at 2 bytes a row, row 5 of glyph 2 starts at (2 * 24 + 5) * 2 = 106; pixel x
  // = 9 is then in byte 107, under mask 0x40.
  const std::size_t row_at = (static_cast<std::size_t>(glyph) * static_cast<std::size_t>(height_) +
                              static_cast<std::size_t>(y)) *
                             static_cast<std::size_t>(bytes_per_row_);
  const std::uint8_t byte = bitmaps_[row_at + static_cast<std::size_t>(x / 8)];
  return (byte & (0x80 >> (x % 8))) != 0;
}

}  // namespace kavra
