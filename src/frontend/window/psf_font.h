#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavra::window {

// A bitmap console font in the Linux PSF format (version 1 or 2), with the Unicode table
// that tells which glyph shows which code point.
class PsfFont {
 public:
  // Parses a whole PSF file already decompressed; nullopt (and `error` set) when it is not
  // a well-formed PSF font.
  static std::optional<PsfFont> parse(std::span<const std::uint8_t> bytes, std::string& error);
  // Reads a PSF file, gzip'd or plain; nullopt (and `error` set) when it cannot.
  static std::optional<PsfFont> load(const std::string& path, std::string& error);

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

// The contents of a file, gunzipped when it is gzip'd; nullopt (and `error` set) when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> read_maybe_gzipped_file(const std::string& path,
                                                                 std::string& error);

}  // namespace kavra::window
