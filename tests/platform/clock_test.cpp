#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kavra {
namespace {

constexpr double kTick = Clock::kTick_s;

// The reading of a count of hundredths, as the clock gives it.
float hundredths(int count) {
  return static_cast<float>(count) / 100.0f;
}

TEST(Clock, ReadingIsWholeTicksToldInHundredths) {
  // Hundredths of tick n: floor(n * 65536 * 100 / 1193180).
  const std::pair<int, int> cases[] = {{0, 0},       {1, 5},          {2, 10},
                                       {3, 16},      {18, 98},        {19, 104},
                                       {1092, 5997}, {65543, 359998}, {1573039, 8639994}};
  const Clock clock(0);
  for (const auto& [tick, count] : cases) {
    // Anywhere within the tick gives the same reading.
    EXPECT_EQ(clock.seconds_since_midnight((tick + 0.01) * kTick), hundredths(count)) << tick;
    EXPECT_EQ(clock.seconds_since_midnight((tick + 0.99) * kTick), hundredths(count)) << tick;
  }
}

TEST(Clock, StartTimeOfDayShiftsTheReading) {
  const Clock noon(12 * 3600.0);
  const float reading = noon.seconds_since_midnight(0);
  EXPECT_NEAR(reading, 43200.0, kTick);
  EXPECT_LE(reading, 43200.0f);
  EXPECT_NEAR(noon.seconds_since_midnight(60.0), 43260.0, kTick);
}

TEST(Clock, FallsBackToZeroAtMidnight) {
  const double last_tick_start = (Clock::kTicksPerDay - 1) * kTick;
  const Clock clock(last_tick_start + kTick / 2);
  EXPECT_EQ(clock.seconds_since_midnight(0), hundredths(8639994));
  EXPECT_EQ(clock.seconds_since_midnight(kTick), 0.0f);
  EXPECT_EQ(clock.seconds_since_midnight(2 * kTick), hundredths(5));
  // A whole day later it reads the same again.
  EXPECT_EQ(clock.seconds_since_midnight(Clock::kTicksPerDay * kTick + kTick), 0.0f);
}

TEST(Clock, NextTickIsTheFirstMomentTheReadingChanges) {
  const Clock clock(12 * 3600.0 + 0.123);
  double now = 0;
  for (int step = 0; step < 200; ++step) {
    const double next = clock.next_tick_s(now);
    ASSERT_GT(next, now);
    EXPECT_LT(next - now, kTick * 1.000001);
    EXPECT_NE(clock.seconds_since_midnight(next), clock.seconds_since_midnight(now));
    // A nanosecond earlier is still the old reading (finer than the day's seconds resolve).
    EXPECT_EQ(clock.seconds_since_midnight(next - 1e-9), clock.seconds_since_midnight(now));
    // Step from boundaries and from inside ticks alike.
    now = step % 2 == 0 ? next : next + kTick * 0.37;
  }
}

// Late in the day the start time rounds the sum far more coarsely than a host time near 0
// resolves: the next tick is still the very first host time (to the last bit) at which the
// count has moved on.
TEST(Clock, NextTickIsExactToTheLastBitLateInTheDay) {
  for (const double start : {86399.987, 50000.0001, 43200.0, 1.0}) {
    const Clock clock(start);
    double now = 0;
    for (int step = 0; step < 100; ++step) {
      const double next = clock.next_tick_s(now);
      ASSERT_GT(next, now);
      EXPECT_GT(clock.tick_index(next), clock.tick_index(now)) << start;
      EXPECT_EQ(clock.tick_index(std::nextafter(next, 0.0)), clock.tick_index(now)) << start;
      now = step % 3 == 0 ? next : next + kTick * 0.61;
    }
  }
}

TEST(Clock, LocalTimeOfDayLiesWithinTheDay) {
  const double seconds = local_seconds_since_midnight();
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, Clock::kDay_s);
}

TEST(RandomNumbers, ValuesAre24BitFractionsInUnitInterval) {
  RandomNumbers random;
  random.seed(43200.55);
  for (int i = 0; i < 1000; ++i) {
    const float value = random.next();
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    const double scaled = static_cast<double>(value) * 16777216.0;
    ASSERT_EQ(scaled, std::floor(scaled));
  }
}

TEST(RandomNumbers, GeneratorVisitsEveryStateBeforeRepeating) {
  RandomNumbers random;
  random.seed(1.0);
  const float first = random.next();
  long period = 1;
  while (random.next() != first) ++period;
  EXPECT_EQ(period, 1L << 24);
}

TEST(RandomNumbers, NeighbouringClockReadingsSeedDifferentSequences) {
  std::set<float> first_values;
  const Clock clock(8 * 3600.0);
  for (int tick = 0; tick < 100; ++tick) {
    RandomNumbers random;
    random.seed(clock.seconds_since_midnight((tick + 0.5) * kTick));
    first_values.insert(random.next());
  }
  EXPECT_EQ(first_values.size(), 100u);

  RandomNumbers a, b;
  a.seed(123.45);
  b.seed(123.45);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(RandomNumbers, MeanIsNearOneHalf) {
  RandomNumbers random;
  random.seed(3600.25);
  double sum = 0;
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) sum += random.next();
  EXPECT_NEAR(sum / kCount, 0.5, 0.01);
}

}  // namespace
}  // namespace kavra
