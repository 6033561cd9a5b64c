#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavra {

// A bitmap console font in the Linux PSF format (version 1 or 2), with the Unicode table
// that tells which glyph shows which code point. Parsed from bytes: the window reads the
// font files (psf_font_file.h), the page has its fonts built in.
class PsfFont {
 public:
  // Parses a whole PSF file already decompressed; nullopt (and `error` set) when it is not
  // a well-formed PSF font.
  static std::optional<PsfFont> parse(std::span<const std::uint8_t> bytes, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  int glyph_count() const { return glyph_count_; }

  // The glyph that shows `code_point`, if the Unicode table names one. Without a table
  // the glyphs count as code points 0 to glyph_count() - 1.
  std::optional<int> glyph_for(char32_t code_point) const;
  // Whether pixel (x, y) of glyph `glyph` is set; x counts from the left, y from the top.
  bool pixel(int glyph, int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int glyph_count_ = 0;
  int bytes_per_row_ = 0;
  std::vector<std::uint8_t> bitmaps_;  // glyph_count_ * height_ * bytes_per_row_
  std::unordered_map<char32_t, int> glyph_of_code_point_;
  bool has_unicode_table_ = false;
};

}  // namespace kavra
