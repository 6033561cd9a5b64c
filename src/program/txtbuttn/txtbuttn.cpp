// TXTBUTTN: a framed, bevelled text panel in six styles.

#include "program/txtbuttn/txtbuttn.h"

#include <optional>

#include "platform/machine.h"
#include "platform/repeated_text.h"
#include "platform/rounding.h"

namespace kavra {
namespace {

constexpr std::optional<int> kStays = std::nullopt;

// CP437 codes of the frame pieces.
const std::string kSingleSide = "\xB3";
const std::string kDoubleSide = "\xBA";
const std::string kFullBlock = "\xDB";
const std::string kBlank255 = "\xFF";
const std::string kUpperHalf = "\xDF";
const std::string kLowerHalf = "\xDC";
const std::string kLightShade = "\xB0";

// The seven pieces of a frame set; all empty for a frame text that names none.
struct FramePieces {
  std::string topLeft, topEdge, topRight, side, bottomLeft, bottomEdge, bottomRight;
};

FramePieces SelectFrameSet(const std::string& frameText) {
  if (frameText == kSingleSide) return {"\xDA", "\xC4", "\xBF", "\xB3", "\xC0", "\xC4", "\xD9"};
  if (frameText == kDoubleSide) return {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xCD", "\xBC"};
  if (frameText == kFullBlock) {
    return {kFullBlock, kUpperHalf, kFullBlock, kFullBlock, kFullBlock, kLowerHalf, kFullBlock};
  }
  if (frameText == kBlank255) return {" ", " ", " ", " ", " ", " ", " "};
  return {};
}

// The arguments of one call, with the margin text and the frame pieces chosen.
struct Panel {
  float T, L, H, W, face, topLeft, bottomRight;
  std::string m;
  FramePieces piece;
  bool blockFrame;
};

// Recolours the cell under the cursor in the current colours, keeping its character.
void ShadeCell(Machine& pc) {
  const int row = pc.cursor_row();
  const int column = pc.cursor_column();
  pc.print(std::string(1, static_cast<char>(pc.read_back(row, column, 0))), false);
}

// Splits the two corners where the light and dark parts of a block frame meet.
void BlockFrameBevel(Machine& pc, const Panel& p, float cornerColumn) {
  if (!p.blockFrame || p.topLeft == p.bottomRight) return;
  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(p.T + p.H), round_half_even(cornerColumn));
  pc.print(kUpperHalf, false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.move_cursor(round_half_even(p.T), round_half_even(p.L + p.W - 1.0f));
  pc.print(kLowerHalf, false);
}

// Styles 0 and 1: every line starts at L - style, so style 1 gets its left margin cell.
void DrawBevelA(Machine& pc, const Panel& p, float style) {
  const float x0 = p.L - style;
  const float B = p.T + p.H;
  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(p.T), round_half_even(x0));
  pc.print(p.m + p.piece.topLeft +
               repeated_text(pc.errors(), p.piece.topEdge, round_half_even(p.W - 2.0f)),
           false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(p.piece.topRight, false);
  pc.print(p.m, true);

  const float lastSideRow = p.T + p.H - 1.0f;
  for (float r = p.T + 1.0f; !(r > lastSideRow); r += 1.0f) {
    pc.set_colours(round_half_even(p.topLeft), kStays);
    pc.move_cursor(round_half_even(r), round_half_even(x0));
    pc.print(p.m + p.piece.side + repeated_text(pc.errors(), " ", round_half_even(p.W - 2.0f)),
             false);
    pc.set_colours(round_half_even(p.bottomRight), kStays);
    pc.move_cursor(round_half_even(r), round_half_even(p.L + p.W - 1.0f));
    pc.print(p.piece.side + p.m, false);
  }

  pc.set_colours(round_half_even(p.topLeft), kStays);
  pc.move_cursor(round_half_even(B), round_half_even(x0));
  pc.print(p.m + p.piece.bottomLeft, false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(repeated_text(pc.errors(), p.piece.bottomEdge, round_half_even(p.W - 2.0f)) +
               p.piece.bottomRight + p.m,
           false);

  BlockFrameBevel(pc, p, p.L);
}

// Style 2: the interior is left alone; side rows and bottom line sit on background 2 and
// cast a shadow of light shade in 8 on 6.
void DrawStyle2(Machine& pc, const Panel& p) {
  const float B = p.T + p.H;
  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(p.T), round_half_even(p.L));
  pc.print(
      p.piece.topLeft + repeated_text(pc.errors(), p.piece.topEdge, round_half_even(p.W - 2.0f)),
      false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(p.piece.topRight, false);
  pc.print(p.m, true);

  const float lastSideRow = p.T + p.H - 1.0f;
  for (float r = p.T + 1.0f; !(r > lastSideRow); r += 1.0f) {
    pc.set_colours(round_half_even(p.topLeft), 2);
    pc.move_cursor(round_half_even(r), round_half_even(p.L));
    pc.print(p.piece.side, false);
    pc.set_colours(round_half_even(p.bottomRight), kStays);
    pc.move_cursor(round_half_even(r), round_half_even(p.L + p.W - 1.0f));
    pc.print(p.piece.side, false);
    pc.set_colours(8, 6);
    pc.print(kLightShade + kLightShade, false);
  }

  pc.set_colours(round_half_even(p.topLeft), 2);
  pc.move_cursor(round_half_even(B), round_half_even(p.L));
  pc.print(p.piece.bottomLeft, false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(repeated_text(pc.errors(), p.piece.bottomEdge, round_half_even(p.W - 2.0f)) +
               p.piece.bottomRight,
           false);
  pc.set_colours(8, 6);
  pc.print(kLightShade + kLightShade, false);
  pc.move_cursor(round_half_even(B + 1.0f), round_half_even(p.L + 2.0f));
  pc.print(repeated_text(pc.errors(), kLightShade, round_half_even(p.W)), false);
}

// Styles 3 and 5: the whole top line and the left side in the top-left colour; the bottom
// line takes whatever colours the side rows left.
void DrawBevelB(Machine& pc, const Panel& p, bool fillInterior) {
  const float B = p.T + p.H;
  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(p.T), round_half_even(p.L));
  pc.print(p.piece.topLeft +
               repeated_text(pc.errors(), p.piece.topEdge, round_half_even(p.W - 2.0f)) +
               p.piece.topRight,
           false);
  pc.print(p.m, true);

  const float lastSideRow = p.T + p.H - 1.0f;
  for (float r = p.T + 1.0f; !(r > lastSideRow); r += 1.0f) {
    pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
    pc.move_cursor(round_half_even(r), round_half_even(p.L));
    std::string left = p.piece.side;
    if (fillInterior) left += repeated_text(pc.errors(), " ", round_half_even(p.W - 2.0f));
    pc.print(left, false);
    pc.set_colours(round_half_even(p.bottomRight), round_half_even(p.face));
    pc.move_cursor(round_half_even(r), round_half_even(p.L + p.W - 1.0f));
    pc.print(p.piece.side, false);
  }

  pc.move_cursor(round_half_even(B), round_half_even(p.L));
  pc.print(p.piece.bottomLeft +
               repeated_text(pc.errors(), p.piece.bottomEdge, round_half_even(p.W - 2.0f)) +
               p.piece.bottomRight,
           false);
}

// Style 4: margin cells at L and L + W, the frame between them, and a shadow that
// recolours the cells under it to 8 on 0, one row down and two columns right.
void DrawStyle4(Machine& pc, const Panel& p) {
  const float B = p.T + p.H;
  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(p.T), round_half_even(p.L));
  pc.print(p.m + p.piece.topLeft +
               repeated_text(pc.errors(), p.piece.topEdge, round_half_even(p.W - 3.0f)),
           false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(p.piece.topRight, false);
  pc.print(p.m, true);

  const float lastSideRow = p.T + p.H - 1.0f;
  for (float r = p.T + 1.0f; !(r > lastSideRow); r += 1.0f) {
    pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
    pc.move_cursor(round_half_even(r), round_half_even(p.L));
    pc.print(p.m + p.piece.side + repeated_text(pc.errors(), " ", round_half_even(p.W - 2.0f)),
             false);
    pc.set_colours(round_half_even(p.bottomRight), round_half_even(p.face));
    pc.move_cursor(round_half_even(r), round_half_even(p.L + p.W - 1.0f));
    pc.print(p.piece.side + p.m, false);
    pc.set_colours(8, 0);
    ShadeCell(pc);
    ShadeCell(pc);
  }

  pc.set_colours(round_half_even(p.topLeft), round_half_even(p.face));
  pc.move_cursor(round_half_even(B), round_half_even(p.L));
  pc.print(p.m + p.piece.bottomLeft, false);
  pc.set_colours(round_half_even(p.bottomRight), kStays);
  pc.print(repeated_text(pc.errors(), p.piece.bottomEdge, round_half_even(p.W - 3.0f)) +
               p.piece.bottomRight + p.m,
           false);
  pc.set_colours(8, 0);
  ShadeCell(pc);
  ShadeCell(pc);

  const float lastShadowColumn = p.L + p.W + 2.0f;
  for (float c = p.L + 2.0f; !(c > lastShadowColumn); c += 1.0f) {
    pc.move_cursor(round_half_even(B + 1.0f), round_half_even(c));
    ShadeCell(pc);
  }

  BlockFrameBevel(pc, p, p.L + 1.0f);
}

}  // namespace

void TxtButtn(Machine& pc, const float& topRow, const float& leftCol, const float& height,
              const float& width, const float& faceColour, const float& topLeftColour,
              const float& bottomRightColour, const std::string& frameText, const float& style) {
  const Panel panel{topRow,
                    leftCol,
                    height,
                    width,
                    faceColour,
                    topLeftColour,
                    bottomRightColour,
                    (style == 1.0f || style == 4.0f) ? kBlank255 : std::string(),
                    SelectFrameSet(frameText),
                    frameText == kFullBlock};

  if (style == 0.0f || style == 1.0f) {
    DrawBevelA(pc, panel, style);
  } else if (style == 2.0f) {
    DrawStyle2(pc, panel);
  } else if (style == 3.0f) {
    DrawBevelB(pc, panel, false);
  } else if (style == 4.0f) {
    DrawStyle4(pc, panel);
  } else if (style == 5.0f) {
    DrawBevelB(pc, panel, true);
  }
  // Any other style draws nothing and leaves the colours as they were.
}

}  // namespace kavra
