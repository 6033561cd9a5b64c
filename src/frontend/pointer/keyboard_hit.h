#pragma once

#include <optional>

#include "platform/text_screen.h"

namespace kavra {

// Which key of the organ keyboard that the play screen draws (rows 15 to 18, columns 5 to
// 77) lies under a point, for playing it by touch, pen or mouse.
//
// `column` and `row` are text-cell coordinates with their fractions: cell (r, c) covers
// columns c to c + 1 and rows r to r + 1, so 6.5, 17.5 is the middle of the lowest C's lower
// part. A black key is hit by its cell on the upper rows; a white key by its whole column,
// its cell and the thin line right of it, on the lower rows as between the black keys above;
// a point on a line or gap between two white keys goes to the nearer one, and the blank
// edges at either end to the key beside them.
//
// The MIDI note of the key (36, the lowest C, to 96, the top C), or nothing when the point
// is off the keyboard or the screen does not show the keyboard (the welcome screen, say).
std::optional<int> organ_note_at(const TextScreen& screen, double column, double row);

// Whether the screen shows the play screen's organ keyboard, by its characters: the frame's
// corners and the keys' four rows as they are drawn (the key display recolours them only).
bool shows_organ_keyboard(const TextScreen& screen);

}  // namespace kavra
