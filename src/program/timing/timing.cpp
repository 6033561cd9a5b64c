#include "program/timing/timing.h"

#include <cmath>

#include "platform/machine.h"

namespace kavra {
namespace {

constexpr double kDay_s = 86400.0;

}  // namespace

void Delay(Machine& pc, const double& seconds) {
  const double start = pc.clock();
  for (;;) {
    const double t = pc.clock();
    // The time since the start modulo one day, so the wait survives midnight.
    const double x = t - start + kDay_s;
    const double elapsed = x - std::floor(x / kDay_s) * kDay_s;
    if (elapsed > seconds) return;
    // The elapsed time stays below one day, so a request of a day or more (or one that is
    // not a number) could never be met. Such a request returns after the first reading,
    // like one that is already met, instead of holding the program up for good.
    if (!(seconds < kDay_s)) return;
  }
}

}  // namespace kavra
