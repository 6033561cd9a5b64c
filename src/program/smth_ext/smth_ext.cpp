// SMTH_EXT: the exit transition.

#include "program/smth_ext/smth_ext.h"

#include <cmath>

#include "platform/machine.h"
#include "platform/registers.h"
#include "platform/repeated_text.h"
#include "platform/rounding.h"
#include "program/smth_ext/text_wipes.h"
#include "program/timing/timing.h"

namespace kavra {
namespace {

constexpr int kVideoInterrupt = 0x10;
constexpr std::uint16_t kGetVideoMode = 0x0F00;

void WriteSpaces(Machine& pc, float row, float column, float count) {
  pc.move_cursor(round_half_even(row), round_half_even(column));
  pc.print(repeated_text(pc.errors(), " ", round_half_even(count)), false);
}

// Outlines shrinking rectangles until their left and right edges meet at the centre.
void ShrinkingRectangles(Machine& pc, const float& colour, float screenWidth, float screenHeight) {
  // At 320 by 200 the last step is 160, where left and right are both 160. The rows cross sooner:
  // at i = 101 the top is 101 and the bottom 99, so the corners are passed in swapped order from
  // there on.
  const float lastStep = screenWidth / 2.0f;
  for (float i = 0.0f; !(i > lastStep); i += 1.0f) {
    pc.graphics_rectangle(round_half_even(i), round_half_even(i), round_half_even(screenWidth - i),
                          round_half_even(screenHeight - i), round_half_even(colour));
  }
}

}  // namespace

void SweepFromRight(Machine& pc) {
  for (float column = 80.0f; !(column < 1.0f); column -= 1.0f) {
    for (float row = 1.0f; !(row > 25.0f); row += 1.0f) WriteSpaces(pc, row, column, 1.0f);
  }
}

void SweepFromLeft(Machine& pc) {
  for (float column = 1.0f; !(column > 80.0f); column += 1.0f) {
    for (float row = 1.0f; !(row > 25.0f); row += 1.0f) WriteSpaces(pc, row, column, 1.0f);
  }
}

void ClosingFrame(Machine& pc) {
  // The single-precision 0.05 s, carried in a double as the delay takes it.
  const double pause_s = 0.05f;
  // Step 1 blanks rows 1 and 25, then columns 1 to 3 and 78 to 80 between them. By step 13 both
  // full rows are row 13, and the side runs, 39 wide, leave columns 40 and 41 to that full-width
  // write.
  for (float i = 1.0f; !(i > 13.0f); i += 1.0f) {
    WriteSpaces(pc, i, 1.0f, 80.0f);
    WriteSpaces(pc, 26.0f - i, 1.0f, 80.0f);
    const float lastRow = 26.0f - i;
    for (float j = i; !(j > lastRow); j += 1.0f) {
      WriteSpaces(pc, j, 1.0f, 3.0f * i);
      WriteSpaces(pc, j, 81.0f - 3.0f * i, 3.0f * i);
    }
    // Pauses after steps 3, 6, 9 and 12; the remainder is exact because i holds small whole
    // numbers.
    if (std::fmod(i, 3.0f) == 0.0f) Delay(pc, pause_s);
  }
}

void SmthExt(Machine& pc, const float& colour) {
  pc.seed_random(pc.clock());

  InterruptRegisters registers;
  registers.ax = kGetVideoMode;
  // One object is both input and output, so the answer replaces the request in AX. The BIOS
  // returns the mode in AL and the column count in AH: 80-column mode 3 gives 0x5003, hence the
  // low byte alone is compared.
  pc.software_interrupt(kVideoInterrupt, registers, registers);
  const int mode = low_byte(registers.ax);

  float screenHeight = 0.0f;
  if (mode == 16 || mode == 18 || mode == 19) {
    pc.graphics_reset_viewport();
    screenHeight = mode == 16 ? 350.0f : mode == 18 ? 480.0f : 200.0f;
  }

  if (mode == 19) {
    ShrinkingRectangles(pc, colour, 320.0f, screenHeight);
  } else if (mode == 16 || mode == 18) {
    ShrinkingRectangles(pc, colour, 640.0f, screenHeight);
  } else if (mode == 3) {
    // Set before the choice because the wipes print in whatever colours are current.
    pc.set_colours(0, 0);
    // A draw of 0.5 gives floor(1.5) + 1 = 2, the sweep from the left.
    const int effect = static_cast<int>(std::floor(pc.random() * 3.0f)) + 1;
    if (effect == 1) {
      SweepFromRight(pc);
    } else if (effect == 2) {
      SweepFromLeft(pc);
    } else {
      ClosingFrame(pc);
    }
  }
  // Any other mode: the screen is left as it is.
}

}  // namespace kavra
