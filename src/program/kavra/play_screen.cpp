// The play screen: title frames with the KAVRA banner, the organ keyboard between its
// bars, the two lights and the exit button; then the play loop.

#include <optional>
#include <string>

#include "program/kavra/kavra.h"
#include "program/kavra/print_at.h"
#include "program/mouse/mouse.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/repeated_text.h"
#include "program/txtbuttn/txtbuttn.h"

namespace kavra {
namespace {

constexpr std::optional<int> kStays = std::nullopt;

// The program's name in full-block letters, five rows of 37 columns from column 23, with
// one blank column between the letters: K A V R A.
constexpr const char* kBannerRows[5] = {
    "██  ██   ███   ██   ██ █████    ███  ", "██ ██   ██ ██  ██   ██ ██  ██  ██ ██ ",
    "████   ██   ██ ██   ██ █████  ██   ██", "██ ██  ███████  ██ ██  ██ ██  ███████",
    "██  ██ ██   ██   ███   ██  ██ ██   ██",
};
// The banner's sixth row: a stand of five blocks under the V, from column 39.
constexpr const char* kBannerStand = "█████";

constexpr const char* kUpperKeyboardRow =
    " █ █ █▌█ █ █ █▌█ █ █▌█ █ █ █▌█ █ █▌█ █ █ █▌█ █ █▌█ █ █ █▌█ █ █▌█ █ █ █▌█ ";
constexpr const char* kLowerKeyboardRow =
    " █▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌█▌";

const std::string kLight = "\x16";  // character 22, a small filled bar

void DrawStyle0Frame(Machine& pc, float topRow, float leftCol, float height, float width,
                     float topLeftColour, float bottomRightColour) {
  const float faceColour = 5, style = 0;
  TxtButtn(pc, topRow, leftCol, height, width, faceColour, topLeftColour, bottomRightColour,
           cp437("│"), style);
}

}  // namespace

void PlayScreen(Machine& pc, MouseModule& mouse) {
  WelcomeScreen(pc, mouse);

  // Row 25 keeps the welcome screen's status bar: a clear never touches it.
  pc.set_colours(kStays, 0);
  pc.clear_screen();

  pc.set_palette(1, 24);
  pc.set_palette(6, 14);
  pc.set_palette(3, 3);
  pc.set_palette(5, 24);
  pc.set_palette(4, 3);

  pc.set_colours(6, 5);
  pc.clear_screen();

  DrawStyle0Frame(pc, 2, 13, 9, 56, 0, 3);  // outer title frame, sunken
  DrawStyle0Frame(pc, 3, 15, 7, 52, 3, 0);  // inner title frame, raised

  pc.set_colours(6, 1);
  PrintAt(pc, 1, 19, kPlayCredit, true);
  for (int i = 0; i < 5; ++i) PrintAt(pc, 4 + i, 23, cp437(kBannerRows[i]), true);
  PrintAt(pc, 9, 39, cp437(kBannerStand), true);

  pc.set_colours(6, 0);
  PrintAt(pc, 13, 5,
          std::string(8, ' ') + repeated_text(pc.errors(), cp437("▄"), 57) + std::string(8, ' '),
          true);
  pc.set_colours(12, kStays);
  PrintAt(pc, 13, 76, kLight, true);  // red light: sound on and off
  pc.set_colours(10, kStays);
  PrintAt(pc, 13, 74, kLight, true);  // green light: sustain mode

  pc.set_colours(4, kStays);
  PrintAt(pc, 14, 3, cp437(" ╔") + repeated_text(pc.errors(), cp437("═"), 73) + cp437("╗ "), true);
  for (int row = 15; row <= 18; ++row) {
    const char* keyboardRow = row <= 16 ? kUpperKeyboardRow : kLowerKeyboardRow;
    PrintAt(pc, row, 3, cp437(" ║"), false);
    pc.set_colours(15, kStays);
    pc.print(cp437(keyboardRow), false);
    pc.set_colours(4, kStays);
    pc.print(cp437("║ "), true);
  }
  PrintAt(pc, 19, 3, cp437(" ╚") + repeated_text(pc.errors(), cp437("═"), 73) + cp437("╝ "), true);

  pc.set_colours(6, kStays);
  PrintAt(pc, 20, 4,
          std::string(11, ' ') + repeated_text(pc.errors(), cp437("▀"), 53) + std::string(11, ' '),
          true);

  // A black strip down the first column, row 25 included; no line end, so nothing scrolls.
  for (int row = 1; row <= 25; ++row) PrintAt(pc, row, 1, " ", false);

  DrawStyle0Frame(pc, 22, 67, 2, 12, 3, 0);  // exit button, raised
  // The background stays 5, the face colour the exit button left.
  pc.set_colours(6, kStays);
  PrintAt(pc, 23, 69, "F3: Exit", false);

  pc.set_colours(7, 0);
  PlayLoop(pc, mouse);
}

}  // namespace kavra
