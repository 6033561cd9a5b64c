#include "audio/silent_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hardware_rates.h"

namespace kavra::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kGiveUp = 30s;  // only a guard against a hang; nothing is timed by it
constexpr double kCountsPerSecond = static_cast<double>(kTimerHz) / Speaker::kTimerPeriodsPerCount;

struct Change {
  std::uint64_t frame;
  std::optional<std::uint16_t> divisor;
  Clock::time_point told;
};

// What the clock's thread tells the speaker's listener and hands its tap, kept for the
// test's thread.
class Heard : public SpeakerListener, public SampleSink {
 public:
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    {
      std::lock_guard lock(mutex_);
      changes_.push_back({frame, divisor, Clock::now()});
    }
    told_.notify_all();
  }
  void take_samples(const std::int16_t* samples, std::size_t count) override {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) loud_ += samples[i] != 0 ? 1 : 0;
    samples_ += count;
  }

  // The changes once there are `count` of them.
  std::vector<Change> changes(std::size_t count) {
    std::unique_lock lock(mutex_);
    const bool got = told_.wait_for(lock, kGiveUp, [&] { return changes_.size() >= count; });
    EXPECT_TRUE(got) << "the clock told " << changes_.size() << " changes of " << count;
    return changes_;
  }
  std::uint64_t samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::uint64_t loud() {
    std::lock_guard lock(mutex_);
    return loud_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable told_;
  std::vector<Change> changes_;
  std::uint64_t samples_ = 0;
  std::uint64_t loud_ = 0;
};

constexpr Speaker::Entry tone(std::uint32_t counts) {
  return Speaker::Entry{true, counts, 1000};
}

std::uint64_t frames_of_counts(std::uint64_t counts) {
  const std::uint64_t units = counts * Speaker::kTimerPeriodsPerCount * kSampleRate_hz;
  return (units + kTimerHz - 1) / kTimerHz;
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

class SilentClockTest : public ::testing::Test {
 protected:
  Speaker speaker_;
  Heard heard_;
  SpeakerListening listening_{speaker_, heard_};
};

// Nothing sounds, nothing asks: the clock does not run (it used to, every millisecond).
TEST_F(SilentClockTest, AtRestTheClockDoesNotRun) {
  SilentClock clock(speaker_);
  const std::uint64_t before = speaker_.frames_rendered();
  std::this_thread::sleep_for(50ms);  // time for a running clock to show itself
  EXPECT_EQ(speaker_.frames_rendered(), before);
}

// The listener hears a tone start and end by itself, the program looking at nothing: the
// sleeping clock wakes for the entry's end, and keeps its exact length.
TEST_F(SilentClockTest, AToneStartsAndEndsUnaskedAndOnTime) {
  SilentClock clock(speaker_);
  const Clock::time_point queued = Clock::now();
  ASSERT_TRUE(speaker_.try_enqueue(tone(20)));  // 34 ms
  const std::vector<Change> changes = heard_.changes(2);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].divisor, std::optional<std::uint16_t>(1000));
  EXPECT_EQ(changes[1].divisor, std::nullopt);
  EXPECT_EQ(changes[1].frame - changes[0].frame, frames_of_counts(20));
  // Never told before its time.
  EXPECT_GE(seconds_between(queued, changes[1].told), 20 / kCountsPerSecond - 0.001);
}

// Between its wakes the program still sees the tone's counts go by, as the note player's
// wait for a foreground string needs, and a stop lands when it is made, not at the last
// wake.
TEST_F(SilentClockTest, TheProgramSeesTheQueueOfNowAndStopsItNow) {
  SilentClock clock(speaker_);
  const Clock::time_point before_queue = Clock::now();
  ASSERT_TRUE(speaker_.try_enqueue(tone(600)));  // a second
  const Clock::time_point after_queue = Clock::now();
  std::this_thread::sleep_for(100ms);  // the time that passes while the tone sounds
  const Clock::time_point before_look = Clock::now();
  const std::uint32_t left = speaker_.counts_remaining();
  const Clock::time_point after_look = Clock::now();
  const double gone_least = seconds_between(after_queue, before_look) * kCountsPerSecond;
  const double gone_most = seconds_between(before_queue, after_look) * kCountsPerSecond;
  EXPECT_LE(left, 600 - static_cast<std::uint32_t>(gone_least) + 1);
  EXPECT_GE(left, 600 - static_cast<std::uint32_t>(gone_most) - 1);

  const Clock::time_point before_stop = Clock::now();
  speaker_.stop();
  const std::vector<Change> changes = heard_.changes(2);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].divisor, std::nullopt);
  const double heard_s = static_cast<double>(changes[1].frame - changes[0].frame) / kSampleRate_hz;
  EXPECT_GE(heard_s, seconds_between(after_queue, before_stop) - 0.001);
  EXPECT_LE(heard_s, seconds_between(before_queue, Clock::now()) + 0.001);
}

// The tap gets every sample up to the clock's end, the tone's among them, however long the
// clock slept.
TEST_F(SilentClockTest, TheTapGetsEverySample) {
  std::uint64_t ran = 0;
  {
    SilentClock clock(speaker_, &heard_);
    ASSERT_TRUE(speaker_.try_enqueue(tone(20)));
    heard_.changes(2);
    std::this_thread::sleep_for(SilentClock::kTapPeriod * 2);  // a rest after the tone
    ran = speaker_.frames_rendered();
  }
  EXPECT_GE(speaker_.frames_rendered(), ran);
  EXPECT_EQ(heard_.samples(), speaker_.frames_rendered());
  EXPECT_GT(heard_.loud(), frames_of_counts(20) / 2);
}

}  // namespace
}  // namespace kavra::testing
