#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/transcript.h"
#include "platform/error_report.h"
#include "platform/text_screen.h"

namespace kavra {
namespace {

// Number of Unicode code points in a UTF-8 text.
std::size_t code_points(const std::string& utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a three-byte glyph adds
  // one.
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

bool is_uppercase_hex(const std::string& text) {
  // True for an empty text too, so callers check the length separately.
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Collects what a Transcript writes, through a memory stream.
class TranscriptOutput {
 public:
  TranscriptOutput() : stream_(open_memstream(&data_, &size_)) {}
  ~TranscriptOutput() {
    // Closing comes first because it still flushes into the buffer; freeing that buffer is then
    // the caller's duty.
    std::fclose(stream_);
    std::free(data_);
  }
  std::FILE* stream() { return stream_; }
  std::string text() {
    // A memory stream brings data_ and size_ up to date only on a flush or close.
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  // data_ and size_ stay ahead of stream_: members initialise in this order, and a later
  // initialiser would wipe what open_memstream stored.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

class ScreenDump : public ::testing::Test {
 protected:
  // Precedes screen_, which is constructed from it. Throwing makes a reported error fail the test.
  ErrorReport errors_{
      [](std::string_view message) { throw std::runtime_error(std::string(message)); }};
  TextScreen screen_{errors_};
};

TEST(TranscriptTime, HasThreeDecimalsRounded) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Rounding may carry into the seconds (59.9996 gives 60.000), and a tiny negative time must not
  // print as -0.000.
  const Case cases[] = {{0.0, "0.000"},       {0.1, "0.100"},      {1.0995, "1.100"},
                        {7.7204, "7.720"},    {59.9996, "60.000"}, {123.456, "123.456"},
                        {-0.0000001, "0.000"}};
  for (const Case& c : cases) EXPECT_EQ(format_transcript_time(c.seconds), c.text) << c.seconds;
}

TEST(TranscriptLines, EventsStartWithTheTime) {
  TranscriptOutput output;
  Transcript transcript(output.stream());
  transcript.play(0.1, "mbmlt32l1o0c#");
  // Speaker changes are timed in frames, 48000 a second: 4800 is 0.100 s, and 48024 is 1.0005 s,
  // printed as 1.001.
  transcript.speaker_changed(4800, 17292);
  transcript.speaker_changed(48000 + 24, std::nullopt);
  transcript.error(2.5, "Illegal function call");
  transcript.exit(3);
  transcript.end(4.25);
  EXPECT_EQ(output.text(),
            "0.100 play \"mbmlt32l1o0c#\"\n"
            "0.100 tone 17292\n"
            "1.001 silent\n"
            "2.500 error Illegal function call\n"
            "3.000 exit\n"
            "4.250 end\n");
}

TEST_F(ScreenDump, HasAHeaderThreeBlocksOf25RowsAndThePalette) {
  const std::vector<std::string> lines = screen_dump_lines(1.5, screen_);
  ASSERT_EQ(lines.size(), 1u + 25u + 25u + 25u + 1u);
  EXPECT_EQ(lines[0], "screen 1.500");
  for (std::size_t row = 0; row < 25; ++row) {
    const std::string& glyphs = lines[1 + row];
    // 80 cells and the two bars; the hex rows below have two digits a cell, hence 160.
    EXPECT_EQ(code_points(glyphs), 82u) << row;
    EXPECT_EQ(glyphs.front(), '|');
    EXPECT_EQ(glyphs.back(), '|');
    for (const std::string& hex : {lines[26 + row], lines[51 + row]}) {
      EXPECT_EQ(hex.size(), 160u) << row;
      EXPECT_TRUE(is_uppercase_hex(hex)) << hex;
    }
  }
  EXPECT_EQ(lines[76], "palette 0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63");
}

TEST_F(ScreenDump, ShowsGlyphsAttributesAsReadBackAndStoredCharacters) {
  screen_.set_colours(14, 1);
  screen_.move_cursor(1, 1);
  screen_.print("A\x01\xDB", false);
  // The bottom right cell: had printing there scrolled the screen, the row 1 checks below would
  // fail.
  screen_.move_cursor(25, 80);
  screen_.print("z", false);
  screen_.set_palette(1, 63);
  screen_.set_pointer(CellPosition{1, 2});

  const std::vector<std::string> lines = screen_dump_lines(0, screen_);
  // Counted in bytes: the bar, the A, then two glyphs of three bytes each.
  EXPECT_EQ(lines[1].substr(0, 1 + 1 + 3 + 3), "|A\u263A\u2588");
  EXPECT_EQ(lines[25].substr(lines[25].size() - 2), "z|");
  // 1E is 14 on 1; under the pointer (1E AND 77) XOR 77 = 61. A fresh cell reads 07.
  EXPECT_EQ(lines[26].substr(0, 8), "1E611E07");
  // Digit 156 is where column 79 starts (78 cells of two digits): a fresh 07, then the z's 1E.
  EXPECT_EQ(lines[50].substr(156), "071E");
  EXPECT_EQ(lines[51].substr(0, 8), "4101DB20");
  EXPECT_EQ(lines[75].substr(156), "207A");
  EXPECT_EQ(lines[76], "palette 0 63 2 3 4 5 20 7 56 57 58 59 60 61 62 63");
}

TEST_F(ScreenDump, TranscriptWritesTheDumpLineByLine) {
  TranscriptOutput output;
  Transcript transcript(output.stream());
  transcript.screen(2, screen_);
  std::string expected;
  // Built with the same function, so this checks the writing and line ends, not the dump's
  // contents.
  for (const std::string& line : screen_dump_lines(2, screen_)) expected += line + "\n";
  EXPECT_EQ(output.text(), expected);
}

}  // namespace
}  // namespace kavra
