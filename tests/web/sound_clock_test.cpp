// The page's sound clock: the host's clock until the audio context runs, then the
// context's, never going back and never counting time twice at a switch.

#include "frontend/web/sound_clock.h"

#include <gtest/gtest.h>

namespace kavra::web {
namespace {

TEST(SoundClock, RunsOnTheHostClockUntilTheContextRuns) {
  SoundClock clock;
  EXPECT_EQ(clock.frame_at(0.0, std::nullopt), 0u);
  EXPECT_EQ(clock.frame_at(0.5, std::nullopt), 24000u);
  EXPECT_FALSE(clock.on_context_clock());
}

TEST(SoundClock, JoinsTheContextClockWhereTheHostClockHadBroughtIt) {
  SoundClock clock;
  clock.frame_at(1.0, std::nullopt);
  // The context has rendered 3 s already (it started before play): the generator goes on
  // from the host's 1.5 s, and from then on follows the context.
  EXPECT_EQ(clock.frame_at(1.5, 3.0), 72000u);
  EXPECT_TRUE(clock.on_context_clock());
  EXPECT_EQ(clock.context_frame(72000), 144000);
  EXPECT_EQ(clock.frame_at(1.6, 3.01), 72480u);
  // The context's clock goes by quanta; host time alone does not move the generator.
  EXPECT_EQ(clock.frame_at(1.7, 3.01), 72480u);
}

TEST(SoundClock, NeverGoesBackWhenTheContextStopsOrLags) {
  SoundClock clock;
  clock.frame_at(0.0, 1.0);
  EXPECT_EQ(clock.frame_at(0.1, 1.1), 4800u);
  // A context that stops: the host's clock takes over from where the context left it.
  EXPECT_EQ(clock.frame_at(0.2, std::nullopt), 4800u);
  EXPECT_EQ(clock.frame_at(0.3, std::nullopt), 9600u);
  // Running again, the context's clock behind: the generator waits for it, never goes back.
  EXPECT_EQ(clock.frame_at(0.4, 1.1), 14400u);
  EXPECT_EQ(clock.frame_at(0.5, 1.15), 16800u);
}

}  // namespace
}  // namespace kavra::web
