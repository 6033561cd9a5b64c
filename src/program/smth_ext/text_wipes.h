#pragma once

namespace kavra {

class Machine;

// The three text-screen wipes of the exit transition, in 0 on 0 as the caller set it.
// Each writes single spaces or runs of spaces without a line end and leaves every cell of
// the 80x25 screen a space.

// Effect 1: blank columns from 80 down to 1, each from row 1 to 25.
void SweepFromRight(Machine& pc);
// Effect 2: blank columns from 1 to 80, each from row 1 to 25.
void SweepFromLeft(Machine& pc);
// Effect 3: a blank frame closing in from the edges in 13 steps, with a short pause after
// every third step.
void ClosingFrame(Machine& pc);

}  // namespace kavra
