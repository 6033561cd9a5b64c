// The credit lines of the welcome screen and the play screen.

#include "program/kavra/kavra.h"

namespace kavra {

// Row 21 of the welcome screen, columns 20 to 76 at most.
const char* const kWelcomeCredit = "Sit down and play: your keyboard is now an organ.";
// Row 1 of the play screen, columns 19 to 80 at most.
const char* const kPlayCredit = "KAVRA v1.1 - five octaves under your fingertips";

}  // namespace kavra
