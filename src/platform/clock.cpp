#include "platform/clock.h"
namespace kavra {
float Clock::seconds_since_midnight(double now_s) const { return static_cast<float>(start_s_ + now_s); }
double Clock::next_tick_s(double now_s) const { return now_s + kTick_s; }
double local_seconds_since_midnight() { return 0; }
void RandomNumbers::seed(double) {}
float RandomNumbers::next() { return 0; }
}  // namespace kavra
