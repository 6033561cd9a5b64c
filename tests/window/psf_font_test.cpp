/*
 * Feeds PSF fonts built in memory to PsfFont::parse, then the same kind of bytes through files to
 * load_psf_font. The parsing tests look up glyphs by code point and read single pixels, including
 * lookups that must find nothing. Input that is no font must give no result and a filled error
 * text. The file tests write into a scratch folder that the fixture makes and removes around each
 * test.
 */
#include "frontend/picture/psf_font.h"
#include "frontend/window/psf_font_file.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "window/font_builders.h"

namespace kavra::window {
namespace {

using testing::build_psf1;
using testing::build_psf2;
using testing::GlyphEntry;

// ADD_FAILURE records the error but does not stop the test, so a caller must still assert the
// result before it dereferences the font.
std::optional<PsfFont> parse(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  auto font = PsfFont::parse(bytes, error);
  if (!font) ADD_FAILURE() << error;
  return font;
}

TEST(PsfFont, Psf1TableNamesGlyphsButSequencesDoNot) {
  const std::vector<GlyphEntry> glyphs = {
      {{0x80, 0x01}, {0x41, 0x391}, {}},  // glyph 0: 'A' and Greek Alpha
      {{0xFF}, {0x2588}, {0x45, 0x301}},  // glyph 1: full block; sequence E + acute
      {{}, {0x41}, {}},                   // glyph 2: 'A' again, the first listing keeps it
  };
  const auto font = parse(build_psf1(16, glyphs));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width(), 8);
  EXPECT_EQ(font->height(), 16);
  EXPECT_EQ(font->glyph_count(), 256);
  EXPECT_EQ(font->glyph_for(0x41), 0);
  EXPECT_EQ(font->glyph_for(0x391), 0);
  EXPECT_EQ(font->glyph_for(0x2588), 1);
  // 0x301 appears only inside glyph 1's sequence, and 0x42 appears nowhere, so neither may name a
  // glyph.
  EXPECT_EQ(font->glyph_for(0x301), std::nullopt);
  EXPECT_EQ(font->glyph_for(0x42), std::nullopt);
  // Row 0 of glyph 0 is 0x80: only its leftmost pixel; row 1 is 0x01: only its rightmost.
  EXPECT_TRUE(font->pixel(0, 0, 0));
  EXPECT_FALSE(font->pixel(0, 1, 0));
  EXPECT_TRUE(font->pixel(0, 7, 1));
  EXPECT_FALSE(font->pixel(0, 6, 1));
  EXPECT_FALSE(font->pixel(0, 8, 0));    // off the glyph
  EXPECT_FALSE(font->pixel(999, 0, 0));  // no such glyph
}

TEST(PsfFont, Psf2WideGlyphsAndUtf8Table) {
  // 9 pixels wide: two bytes a row; the ninth pixel is bit 7 of the second byte.
  const std::vector<GlyphEntry> glyphs = {
      {{}, {}, {}},
      {{0x00, 0x80, 0x80, 0x00}, {0x2554, 0x1F600}, {0x2554, 0x338}},
  };
  // Each glyph takes 2 * 2 = 4 bytes. In glyph 1 the first row, 00 80, lights only pixel 8, and
  // the second, 80 00, lights only pixel 0. Two glyphs are given for a count of 4, so the builder
  // leaves the last two blank.
  const auto font = parse(build_psf2(9, 2, 4, glyphs));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width(), 9);
  EXPECT_EQ(font->height(), 2);
  EXPECT_EQ(font->glyph_count(), 4);
  EXPECT_EQ(font->glyph_for(0x2554), 1);
  EXPECT_EQ(font->glyph_for(0x1F600), 1);  // a four-byte UTF-8 code point
  EXPECT_EQ(font->glyph_for(0x338), std::nullopt);
  EXPECT_TRUE(font->pixel(1, 8, 0));
  EXPECT_FALSE(font->pixel(1, 7, 0));
  EXPECT_TRUE(font->pixel(1, 0, 1));
  EXPECT_FALSE(font->pixel(1, 8, 1));
}

TEST(PsfFont, RejectsWhatIsNoFont) {
  auto truncated = build_psf1(16, {});
  // Keeps the 4 header bytes and 100 of the 256 * 16 = 4096 glyph bytes, so the data ends inside
  // glyph 6 and the table is gone.
  truncated.resize(4 + 100);
  auto bad_psf2 = build_psf2(8, 16, 2, {});
  // Byte 20 is the low byte of the little-endian glyph size, which was 1 * 16 = 16 for an 8x16
  // glyph.
  bad_psf2[20] = 99;  // glyph size that does not match width and height
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"cut short", truncated},
      {"inconsistent PSF2 header", bad_psf2},
  };
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_FALSE(PsfFont::parse(bytes, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

// Gives each test a folder named after the process id, so test processes running side by side do
// not share files. Tests within one process reuse the name, which works because TearDown deletes
// the folder and its contents.
class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("kavra-font-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string write_plain(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (directory_ / name).string();
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string write_gzipped(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (directory_ / name).string();
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing writes out the remaining compressed data and the gzip trailer; without it the file
    // would be incomplete when the test loads it.
    gzclose(file);
    return path;
  }

  std::filesystem::path directory_;
};

TEST_F(FontFiles, LoadsGzippedAndPlainFontsAlike) {
  // 0xAA is 10101010 in binary, so pixel 0 is lit and pixel 1 is not. The test reads row 15, the
  // glyph's last.
  const auto bytes = build_psf1(16, {{testing::rows16(0xAA), {0x263A}, {}}});
  for (const std::string& path :
       {write_plain("plain.psf", bytes), write_gzipped("packed.psf.gz", bytes)}) {
    std::string error;
    const auto font = load_psf_font(path, error);
    ASSERT_TRUE(font) << path << ": " << error;
    EXPECT_EQ(font->glyph_for(0x263A), 0) << path;
    EXPECT_TRUE(font->pixel(0, 0, 15)) << path;
    EXPECT_FALSE(font->pixel(0, 1, 15)) << path;
  }
}

TEST_F(FontFiles, MissingOrBrokenFileSaysWhichFile) {
  // This is a valid gzip file holding three bytes that are no font, so it opens and unpacks but
  // must fail in parsing. The absent file fails earlier, and both errors must name the path.
  const std::string broken = write_gzipped("broken.psf.gz", {1, 2, 3});
  for (const std::string& path : {(directory_ / "absent.psf.gz").string(), broken}) {
    std::string error;
    EXPECT_FALSE(load_psf_font(path, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kavra::window
