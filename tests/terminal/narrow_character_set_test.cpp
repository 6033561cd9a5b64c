// A terminal whose locale is not UTF-8: the renderer writes printable ASCII and the DEC
// line-drawing set only, and a terminal emulator reading bytes as such a terminal does
// shows every cell in its place with the stand-in the table names.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <random>
#include <string>
#include <string_view>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "frontend/terminal/character_set.h"
#include "frontend/terminal/renderer.h"
#include "organ_on_a_pty.h"

namespace kavra::terminal {
namespace {

using kavra::testing::EmulatedTerminal;

// What libvterm draws for the bytes of the line-drawing set that the table uses.
const std::map<char, char32_t> kLineDrawingGlyphs = {
    {'`', U'◆'}, {'a', U'▒'}, {'f', U'°'}, {'g', U'±'}, {'j', U'┘'}, {'k', U'┐'},
    {'l', U'┌'}, {'m', U'└'}, {'n', U'┼'}, {'o', U'⎺'}, {'q', U'─'}, {'s', U'⎽'},
    {'t', U'├'}, {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'}, {'x', U'│'}, {'y', U'⩽'},
    {'z', U'⩾'}, {'{', U'π'}, {'}', U'£'}, {'~', U'·'}};

char32_t expected_glyph(std::uint8_t code) {
  const NarrowGlyph glyph = narrow_glyph_of(code);
  if (glyph.kind == NarrowGlyph::Kind::kSolid) return U' ';
  if (glyph.kind == NarrowGlyph::Kind::kAscii) return static_cast<char32_t>(glyph.byte);
  const auto found = kLineDrawingGlyphs.find(glyph.byte);
  return found == kLineDrawingGlyphs.end() ? U'?' : found->second;
}

// The bytes outside escape sequences (CSI ... final, ESC ( set) that are not printable
// ASCII: what a terminal could take for a control code.
std::string stray_bytes(std::string_view bytes) {
  std::string stray;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
      continue;
    }
    if (byte == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '(') {
      i += 2;
      continue;
    }
    if (byte < 0x20 || byte > 0x7e) stray += static_cast<char>(byte);
  }
  return stray;
}

TEST(NarrowCharacterSet, OnlyUtf8CodesetsGetUtf8) {
  const struct {
    const char* codeset;
    CharacterSet expected;
  } cases[] = {{"UTF-8", CharacterSet::kUtf8},
               {"utf8", CharacterSet::kUtf8},
               {"ANSI_X3.4-1968", CharacterSet::kAsciiWithLineDrawing},
               {"ISO-8859-1", CharacterSet::kAsciiWithLineDrawing},
               {"KOI8-R", CharacterSet::kAsciiWithLineDrawing},
               {"", CharacterSet::kAsciiWithLineDrawing}};
  for (const auto& c : cases)
    EXPECT_EQ(character_set_of_codeset(c.codeset), c.expected) << c.codeset;
}

TEST(NarrowCharacterSet, EveryCodeHasAPrintableStandInAndFramesDrawAsLines) {
  for (int code = 0; code < 256; ++code) {
    const NarrowGlyph glyph = narrow_glyph_of(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(glyph.byte >= 0x20 && glyph.byte <= 0x7e) << code;
    if (glyph.kind == NarrowGlyph::Kind::kLineDrawing) {
      EXPECT_TRUE(kLineDrawingGlyphs.count(glyph.byte)) << code;
    }
    const bool frame_piece = code >= 0xB3 && code <= 0xDA;
    if (frame_piece) {
      EXPECT_EQ(glyph.kind, NarrowGlyph::Kind::kLineDrawing) << code;
    }
    if (code >= 0x20 && code < 0x7f) {
      EXPECT_EQ(glyph.byte, static_cast<char>(code));
    }
  }
  EXPECT_EQ(narrow_glyph_of(0xDB).kind, NarrowGlyph::Kind::kSolid);
}

TEST(NarrowCharacterSet, ChainedFramesShowEveryCellInPlaceWithoutAControlByte) {
  std::mt19937 random(1717);
  std::uniform_int_distribution<int> byte(0, 255);
  EmulatedTerminal terminal(27, 84, false);
  terminal.feed("\x1b[?7l");
  Renderer renderer(ColourMode::k256, CharacterSet::kAsciiWithLineDrawing);
  renderer.resize(27, 84);
  ScreenImage image;
  for (int step = 0; step < 12; ++step) {
    // Every code in every frame, plain white on blue, so a cell's glyph alone is compared.
    for (Cell& cell : image.cells) cell = Cell{static_cast<std::uint8_t>(byte(random)), 0x1F};
    const std::string frame = renderer.frame(image, true);
    ASSERT_EQ(stray_bytes(frame), "") << "step " << step;
    terminal.feed(frame);
    for (int row = 1; row <= ScreenImage::kRows; ++row) {
      for (int column = 1; column <= ScreenImage::kColumns; ++column) {
        const std::uint8_t code = image.at(row, column).character;
        const auto shown =
            terminal.cell(renderer.top_row() + row - 1, renderer.left_column() + column - 1);
        ASSERT_EQ(static_cast<std::uint32_t>(shown.glyph),
                  static_cast<std::uint32_t>(expected_glyph(code)))
            << "step " << step << " row " << row << " column " << column << " code " << int{code};
      }
    }
    // Each frame leaves the terminal in ASCII, so a text written after it reads as ASCII.
    terminal.feed("\x1b[1;1Hq");
    ASSERT_EQ(terminal.cell(1, 1).glyph, U'q');
  }
}

TEST(NarrowCharacterSet, TheFullBlockShowsInItsForegroundColour) {
  EmulatedTerminal terminal(25, 80, false);
  Renderer renderer(ColourMode::k256, CharacterSet::kAsciiWithLineDrawing);
  ScreenImage image;
  image.at(5, 5) = Cell{0xDB, 0x0C};  // bright red on black
  terminal.feed(renderer.frame(image, true));
  const auto shown = terminal.cell(5, 5);
  EXPECT_EQ(shown.glyph, U' ');
  EXPECT_EQ(shown.background.index, 203);  // the 256-colour cube's bright red
}

// The real organ in a terminal whose locale is "C": its whole output is free of control
// bytes, the welcome screen's lines stand where they belong, and the end says how to see
// the real glyphs.
TEST(NarrowCharacterSetEndToEnd, OrganInACLocaleWritesNoControlByteAndSaysHowToSeeMore) {
  kavra::testing::ScratchFolder scratch;
  const std::string errors = scratch.file("errors");
  kavra::testing::OrganOnAPty organ(
      25, 80, {{"LC_ALL", "C"}, {"LANG", "C"}, {"TERM", "xterm"}, {"SDL_AUDIODRIVER", "dummy"}},
      errors);
  ASSERT_TRUE(organ.started());
  EmulatedTerminal screen(25, 80, false);
  organ.on_output([&](std::string_view bytes) { screen.feed(bytes); });
  // The welcome screen's frame: its corners from the line-drawing set.
  ASSERT_TRUE(organ.pump_until([&] {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const char32_t glyph = screen.cell(row, column).glyph;
        if (glyph == U'┌' || glyph == U'└' || glyph == U'─') return true;
      }
    }
    return false;
  })) << organ.output();
  organ.send(" ");  // on to the play screen
  organ.pump(0.5);
  EXPECT_EQ(screen.text(14, 3, 3), U" ┌─");  // the keyboard's frame, at its columns
  EXPECT_EQ(screen.text(14, 77, 3), U"─┐ ");
  organ.send("\x1bOR");
  const int status = organ.wait_for_end_while([&] { organ.send("\x1bOR"); });
  ASSERT_NE(status, -1);
  EXPECT_EQ(stray_bytes(organ.output()), "");
  EXPECT_TRUE(kavra::testing::contains(kavra::testing::read_file(errors), "UTF-8"));
}

}  // namespace
}  // namespace kavra::terminal
