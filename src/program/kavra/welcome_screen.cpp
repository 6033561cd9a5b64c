// The welcome screen: instructions on a patterned background, then a wait for a key or a
// held left button.

#include <cstdint>
#include <optional>
#include <string>

#include "program/backdisp/backdisp.h"
#include "program/kavra/kavra.h"
#include "program/kavra/print_at.h"
#include "program/mouse/mouse.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/rounding.h"
#include "program/txtbuttn/txtbuttn.h"

namespace kavra {
namespace {

constexpr std::optional<int> kStays = std::nullopt;
constexpr int kOctaveLabelColumn = 55;

struct OctaveLine {
  float row;
  const char* firstKey;
  const char* lastKey;
  const char* label;
};

constexpr OctaveLine kOctaveLines[] = {
    {7, "z", ",", "FIRST  OCTAVE."},   {8, "a", "k", "SECOND OCTAVE."},
    {9, "q", "i", "THIRD  OCTAVE."},   {10, "1", "8", "FOURTH OCTAVE."},
    {11, "8", "F2", "FIFTH  OCTAVE."},
};

// "    From "z" to ","" padded with spaces so that the label starts in its column.
std::string OctaveLineText(const OctaveLine& line, int startColumn) {
  std::string text = std::string("    From \"") + line.firstKey + "\" to \"" + line.lastKey + "\"";
  const auto labelOffset = static_cast<std::size_t>(kOctaveLabelColumn - startColumn);
  if (text.size() < labelOffset) text.append(labelOffset - text.size(), ' ');
  return text + line.label;
}

}  // namespace

void WelcomeScreen(Machine& pc, MouseModule& mouse) {
  const float outerFace = 7.0f;
  const float innerFace = 3.0f;

  pc.run_command("mode co80");
  pc.set_colours(7, 0);

  {
    const float topRow = 1, leftCol = 1, height = 23, width = 80, fgColour = 0, bgColour = 3;
    BackDisp(pc, topRow, leftCol, height, width, fgColour, bgColour, cp437("╬"));
  }
  {
    const float topRow = 2, leftCol = 4, height = 20, width = 74;
    const float topLeftColour = outerFace + 8.0f, bottomRightColour = 0, style = 4;
    TxtButtn(pc, topRow, leftCol, height, width, outerFace, topLeftColour, bottomRightColour,
             cp437("│"), style);
  }
  {
    const float topRow = 4, leftCol = 8, height = 15, width = 67;
    const float topLeftColour = innerFace + 8.0f, bottomRightColour = 0, style = 1;
    TxtButtn(pc, topRow, leftCol, height, width, innerFace, topLeftColour, bottomRightColour,
             cp437("│"), style);
  }

  // The foreground stays 0, as the inner panel left it.
  pc.set_colours(kStays, round_half_even(outerFace));
  PrintAt(pc, 3, 31, "Welcome to KAVRA v1.1", true);
  PrintAt(pc, 21, 20, kWelcomeCredit, true);

  pc.set_colours(15, round_half_even(innerFace));
  PrintAt(pc, 5, 10, "Using the Keyboard.", true);
  pc.set_colours(0, kStays);
  for (const OctaveLine& line : kOctaveLines) {
    PrintAt(pc, round_half_even(line.row), 9, OctaveLineText(line, 9), true);
  }
  PrintAt(pc, 12, 9, "    Use the (SHIFT Key) to play a sharp note.", true);
  PrintAt(pc, 13, 9, "    Use the (Space bar) to cut off the sound.", true);

  pc.set_colours(15, round_half_even(innerFace));
  PrintAt(pc, 15, 10, "Using the Mouse.", false);
  pc.set_colours(0, kStays);
  PrintAt(pc, 17, 9, "    Click on the green light to toggle the sustain mode.", true);
  PrintAt(pc, 18, 9, "    Click on the red light to toggle sound on and off.", true);

  // The status bar; neither print runs past column 80, so row 25 never scrolls.
  pc.set_colours(0, 7);
  PrintAt(pc, 25, 1, std::string(80, ' '), false);
  PrintAt(pc, 25, 30, "Press any key to play.", false);

  MouseShow(pc, mouse);
  std::int16_t mouseRow = 0, mouseColumn = 0, leftHeld = 0, rightHeld = 0;
  for (;;) {
    MouseStatus(pc, mouse, mouseRow, mouseColumn, leftHeld, rightHeld);
    // The key is taken before the button is tested, so a key typed with the click is
    // consumed too.
    const bool keyTaken = !pc.read_key().empty();
    if (keyTaken || leftHeld != 0) break;
  }
  MouseHide(pc, mouse);
}

}  // namespace kavra
