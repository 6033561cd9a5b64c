#pragma once

namespace kavra {

class Machine;

// Holds the program up until more than `seconds` have passed on the clock of seconds
// since midnight, across midnight too.
void Delay(Machine& pc, const double& seconds);

}  // namespace kavra
