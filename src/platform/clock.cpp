#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/bit_copy.h"

namespace kavra {

std::int64_t Clock::tick_index(double now_s) const {
  return static_cast<std::int64_t>(std::floor((start_s_ + now_s) / kTick_s));
}

// The BIOS counts ticks and starts again from 0 when the count reaches kTicksPerDay; the
// time of day it reports is that count in hundredths of a second, rounded down.
float Clock::seconds_since_midnight(double now_s) const {
  std::int64_t ticks = tick_index(now_s) % kTicksPerDay;
  if (ticks < 0) ticks += kTicksPerDay;
  const std::int64_t hundredths = ticks * kTimerCountsPerTick * 100 / kTimerHz;
  // At most 8 640 000, so the single-precision value is exact before the division.
  return static_cast<float>(hundredths) / 100.0f;
}

double Clock::next_tick_s(double now_s) const {
  const std::int64_t tick = tick_index(now_s);
  const auto moved_on = [&](double at_s) { return tick_index(at_s) > tick; };
  // The computed boundary can be off by the rounding of the sum with the start time, which
  // is far coarser than a small host time resolves (stepping one host-time unit at a time
  // could take millions of steps). Bracket the first moment the count has moved on, by
  // growing steps of the sum's resolution, then halve the bracket down to the last bit.
  const double boundary_s = static_cast<double>(tick + 1) * kTick_s - start_s_;
  const double sum = start_s_ + boundary_s;
  double step_s = std::nextafter(sum, INFINITY) - sum;
  double below_s = boundary_s;
  double above_s = boundary_s;
  if (moved_on(boundary_s)) {
    do {
      above_s = below_s;
      below_s = std::max(now_s, boundary_s - step_s);
      step_s *= 2;
    } while (below_s > now_s && moved_on(below_s));
  } else {
    do {
      below_s = above_s;
      above_s = boundary_s + step_s;
      step_s *= 2;
    } while (!moved_on(above_s));
  }
  for (;;) {
    const double middle_s = below_s + (above_s - below_s) / 2;
    if (middle_s <= below_s || middle_s >= above_s) return above_s;
    (moved_on(middle_s) ? above_s : below_s) = middle_s;
  }
}

double local_seconds_since_midnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t whole = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&whole, &local);
  const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
  // A leap second or a fraction from a clock between whole seconds stays within the day.
  return std::fmod(std::fmax(seconds, 0.0), Clock::kDay_s);
}

// Random numbers: a linear congruential generator modulo 2^24, state' = (0x5DEECD * state +
// 0x3C6EF3) mod 2^24, which visits all 2^24 states (the increment is odd and the multiplier
// is 1 modulo 4). A number is the new state divided by 2^24. Seeding runs the 64 bits of
// the real through a 64-bit mixing function and keeps the top 24 bits, so readings that
// differ in any bit give unrelated sequences.
namespace {
constexpr std::uint32_t kMultiplier = 0x5DEECD;
constexpr std::uint32_t kIncrement = 0x3C6EF3;
constexpr std::uint32_t kStateMask = 0xFFFFFF;
constexpr float kStates = 16777216.0f;

std::uint64_t mix_bits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}
}  // namespace

void RandomNumbers::seed(double value) {
  const std::uint64_t bits = bit_copy<std::uint64_t>(value);
  state_ = static_cast<std::uint32_t>(mix_bits(bits) >> 40) & kStateMask;
}

float RandomNumbers::next() {
  state_ = (kMultiplier * state_ + kIncrement) & kStateMask;
  return static_cast<float>(state_) / kStates;
}

}  // namespace kavra
