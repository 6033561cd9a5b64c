#include "frontend/window/console_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "window/font_builders.h"

namespace kavra::window {
namespace {

class FontDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's files.
    root_ =
        std::filesystem::temp_directory_path() / ("kavra-fonts-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "empty");
    std::filesystem::create_directories(root_ / "fonts");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen((root_ / "fonts" / name).c_str(), "wb");
    gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing writes out what zlib still buffers, so the font is complete on disk only after this.
    gzclose(file);
  }
  std::string dir(const char* name) const { return (root_ / name).string(); }

  std::filesystem::path root_;
};

TEST_F(FontDirectories, NoFontSaysWhatToInstall) {
  std::string error;
  EXPECT_TRUE(load_console_fonts({dir("empty"), dir("absent")}, error).empty());
  EXPECT_EQ(error, "no console font found; install console-setup-linux (or psf-unifont)");
}

TEST_F(FontDirectories, BrokenFontIsNamedInTheError) {
  write("FullGreek-VGA16.psf.gz", {0x36, 0x04, 0x00});
  std::string error;
  EXPECT_TRUE(load_console_fonts({dir("fonts")}, error).empty());
  EXPECT_NE(error.find("install console-setup-linux"), std::string::npos) << error;
  EXPECT_NE(error.find("FullGreek-VGA16.psf.gz"), std::string::npos) << error;
}

TEST_F(FontDirectories, FontsAreFoundInAnyDirectoryBestFirstAndOnly8x16) {
  write("Unifont-APL8x16.psf.gz", testing::build_psf1(16, {{testing::rows16(0x0F), {U'u'}, {}}}));
  write("Uni2-VGA16.psf.gz", testing::build_psf1(16, {{testing::rows16(0xF0), {U'v'}, {}}}));
  write("Lat15-VGA16.psf.gz", testing::build_psf1(14, {{testing::rows16(0xFF), {U'x'}, {}}}));
  std::string error;
  const auto fonts = load_console_fonts({dir("empty"), dir("fonts")}, error);
  ASSERT_EQ(fonts.size(), 2u) << error;
  EXPECT_TRUE(fonts[0].glyph_for(U'v'));  // the VGA font comes before Unifont
  EXPECT_TRUE(fonts[1].glyph_for(U'u'));
}

}  // namespace
}  // namespace kavra::window
