#include "program/kavra/mouse_switches.h"

#include "program/kavra/kavra.h"
#include "platform/machine.h"

namespace kavra {
namespace {

constexpr int kTrue = -1;
constexpr int kFalse = 0;
constexpr int kLightsRow = 13;
constexpr int kRedColumn = 76;
constexpr int kGreenColumn = 74;
constexpr const char* kLight = "\x16";

// Prints the light character at the light's cell in the current colours. The line end
// only takes the cursor to the start of the next row.
void PrintLight(Machine& pc, int column) {
  pc.move_cursor(kLightsRow, column);
  pc.print(kLight, true);
}

// Whether the light reads back as lit with the mouse pointer drawn over it.
bool RedLitUnderPointer(Machine& pc) {
  const int attribute = pc.read_back(kLightsRow, kRedColumn, 1);
  return attribute == 123 || attribute == 115;
}

bool GreenLitUnderPointer(Machine& pc) {
  const int attribute = pc.read_back(kLightsRow, kGreenColumn, 1);
  return attribute == 125 || attribute == 117;
}

bool InExitArea(std::int16_t row, std::int16_t column) {
  return row > 21 && row < 25 && column > 66 && column < 79;
}

}  // namespace

void MouseSwitches(Machine& pc, MouseModule& mouse, std::int16_t& row, std::int16_t& column,
                   std::int16_t& left, std::int16_t& right, int& soundOn, int& sustainOn,
                   std::string& keyText) {
  while (left != 0) {
    MouseStatus(pc, mouse, row, column, left, right);

    // A click counts where the button is let go.
    if (row == kLightsRow && column == kRedColumn && left == 0) {
      if (RedLitUnderPointer(pc)) {
        pc.set_colours(8, 0);
        sustainOn = kFalse;
        soundOn = kFalse;
        PrintLight(pc, kGreenColumn);
      } else {
        soundOn = kTrue;
        sustainOn = kTrue;
        pc.set_colours(10, 0);
        PrintLight(pc, kGreenColumn);
        pc.set_colours(12, 0);
      }
      MouseHide(pc, mouse);
      PrintLight(pc, kRedColumn);
    }

    if (row == kLightsRow && column == kGreenColumn && soundOn == kTrue && left == 0) {
      if (GreenLitUnderPointer(pc)) {
        pc.set_colours(8, 0);
        sustainOn = kFalse;
      } else {
        pc.set_colours(10, 0);
        sustainOn = kTrue;
      }
      MouseHide(pc, mouse);
      PrintLight(pc, kGreenColumn);
    }

    // The exit panel acts while the button is held; the loop ends after the release.
    if (InExitArea(row, column)) keyText = kF3KeyText;
  }
}

}  // namespace kavra
