#pragma once

#include <string_view>

#include "program/mouse/mouse.h"

namespace kavra {

class Machine;

// The key text of F3, which ends play: code 0 followed by "=".
inline constexpr std::string_view kF3KeyText{"\0=", 2};

// The program: clears the screen, runs the welcome and play screens, the exit transition,
// and clears the screen in 7 on 0. Returns when the player has ended play.
void KavraMain(Machine& pc);

// Shows the welcome screen, draws the play screen and runs the play loop.
void PlayScreen(Machine& pc, MouseModule& mouse);
// Draws the instructions and waits for a key (consumed) or a held left button.
void WelcomeScreen(Machine& pc, MouseModule& mouse);
// Polls keyboard and mouse, starts and stops notes, ends on F3 or the exit panel.
void PlayLoop(Machine& pc, MouseModule& mouse);

// Key display: repaint the natural key at `column` in foreground `colour` on 0; repaint
// the sharp key right of the natural key at `column` in 15 on `background`.
void PaintNaturalKey(Machine& pc, const float& column, const float& colour);
void PaintSharpKey(Machine& pc, const float& column, const float& background);

// The credit lines of the two screens.
extern const char* const kWelcomeCredit;  // at most 57 characters
extern const char* const kPlayCredit;     // at most 62 characters

}  // namespace kavra
