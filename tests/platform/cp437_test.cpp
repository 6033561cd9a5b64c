/*
 * Checks the code page 437 conversions in both directions: a byte to its Unicode glyph, and UTF-8
 * text back to bytes. The round trip passes each glyph through the UTF-8 encoder, so it relies on
 * all three functions agreeing.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace kavra {
namespace {

std::string utf8(char32_t code_point) {
  std::string out;
  append_utf8(out, code_point);
  return out;
}

// Zero is left out because it reads as a space, which encodes to 0x20 and not back to 0.
TEST(Cp437, EveryCodeButZeroRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  for (int code = 1; code <= 255; ++code) {
    const char32_t code_point = cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(code_point).second) << "glyph used twice, code " << code;
    EXPECT_EQ(cp437(utf8(code_point)), std::string(1, static_cast<char>(code))) << code;
  }
}

TEST(Cp437, GlyphsOfNotableCodes) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x16, U'▬'},     {0x1F, U'▼'},
      {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},     {0xB3, U'│'},
      {0xCE, U'╬'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}};
  for (const auto& [code, glyph] : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), glyph) << code;
  }
}

TEST(Cp437, EncodesTextsFromUtf8) {
  EXPECT_EQ(cp437("╬"), "\xCE");
  EXPECT_EQ(cp437("F3: Exit\n\t"), "F3: Exit\n\t");
  // The expected literal is split because a hex escape would otherwise swallow the b or c after it
  // as another digit.
  EXPECT_EQ(cp437("a│b▬c"),
            "a\xB3"
            "b\x16"
            "c");
  EXPECT_EQ(cp437("€ 😀"), "? ?");               // not in the code page
  // Each malformed byte gives its own question mark, so the cut-off pair E2 96 gives two.
  EXPECT_EQ(cp437("x\xFFy\xE2\x96"), "x?y??");  // malformed bytes
  EXPECT_EQ(cp437(""), "");
}

TEST(Cp437, AppendsUtf8) {
  EXPECT_EQ(utf8(U'A'), "A");
  EXPECT_EQ(utf8(U'é'), "\xC3\xA9");
  EXPECT_EQ(utf8(U'░'), "\xE2\x96\x91");
  EXPECT_EQ(utf8(U'😀'), "\xF0\x9F\x98\x80");
  // A lone surrogate has no UTF-8 form, so U+FFFD is written instead.
  EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kavra
