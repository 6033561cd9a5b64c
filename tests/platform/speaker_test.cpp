#include "platform/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "platform/speaker_events.h"
#include "platform/square_voice.h"

namespace kavra::testing {
namespace {

using Entry = Speaker::Entry;

constexpr double kFullLevel = SquareVoice::kLevel * 32767.0;

class SpeakerTest : public ::testing::Test {
 protected:
  // Renders `frames` samples in buffers of `buffer` frames and appends them to `output`.
  void render(std::size_t frames, std::size_t buffer = 256) {
    std::vector<std::int16_t> chunk(buffer);
    while (frames > 0) {
      const std::size_t n = std::min(frames, buffer);
      speaker.render(chunk.data(), n);
      output.insert(output.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
      frames -= n;
    }
  }

  Speaker speaker;
  SpeakerEvents listener{speaker};
  std::vector<std::int16_t> output;
};

// Entries of odd lengths, one after the other, in ragged buffers or by advancing: every
// change lands on the frame the exact timer arithmetic gives, with no gap and no drift.
class EntryTiming : public SpeakerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EntryTiming, ChangesLandOnExactFramesWithoutGaps) {
  const bool rendering = GetParam();
  const std::vector<Entry> entries = {
      {true, 4500, 17292}, {true, 1, 2711}, {false, 69, 0}, {true, 3, 537}, {true, 7, 4554}};
  for (const Entry& entry : entries) ASSERT_TRUE(speaker.try_enqueue(entry));

  std::size_t step = 97;
  while (speaker.entries_held() > 0) {
    if (rendering) {
      render(step, step);
    } else {
      speaker.advance(step);
    }
    step = step * 7 % 5003 + 1;  // ragged sizes, large and small
  }

  std::uint64_t counts = 0;
  std::vector<std::uint64_t> ends;
  for (const Entry& entry : entries) ends.push_back(frames_of_counts(counts += entry.counts));
  const std::vector<SpeakerEvent> expected = {{0, 17292},     {ends[0], 2711}, {ends[1], {}},
                                              {ends[2], 537}, {ends[3], 4554}, {ends[4], {}}};
  EXPECT_EQ(listener.events, expected);
  // A whole note at tempo 32: 4500 counts, 7.7239 s.
  EXPECT_EQ(ends[0], 370748u);
  for (std::size_t i = 0; i < listener.events.size(); ++i) {
    EXPECT_GE(listener.frames_rendered_when_told[i], listener.events[i].frame);
  }
}

INSTANTIATE_TEST_SUITE_P(RenderAndAdvance, EntryTiming, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Render" : "Advance"; });

TEST_F(SpeakerTest, TellsOnlyRealChanges) {
  speaker.advance(100);
  ASSERT_TRUE(speaker.try_enqueue({true, 10, 2711}));
  ASSERT_TRUE(speaker.try_enqueue({true, 10, 2711}));  // the same pitch goes on: no event
  ASSERT_TRUE(speaker.try_enqueue({false, 10, 0}));
  ASSERT_TRUE(speaker.try_enqueue({false, 10, 0}));
  ASSERT_TRUE(speaker.try_enqueue({true, 0, 4554}));  // no length: never heard
  ASSERT_TRUE(speaker.try_enqueue({true, 10, 2711}));
  speaker.advance(kSampleRate_hz);
  speaker.stop();  // nothing sounds: nothing to tell
  speaker.advance(10);

  const std::vector<SpeakerEvent> expected = {{100, 2711},
                                              {100 + frames_of_counts(20), {}},
                                              {100 + frames_of_counts(40), 2711},
                                              {100 + frames_of_counts(50), {}}};
  EXPECT_EQ(listener.events, expected);
  EXPECT_EQ(speaker.frames_rendered(), 48110u);
}

// The queue holds 38 entries, the sounding one besides.
constexpr std::size_t kQueued = 38;

TEST_F(SpeakerTest, QueueHoldsTheSoundingEntryAnd38More) {
  for (std::size_t i = 0; i < kQueued + 1; ++i) {
    ASSERT_TRUE(speaker.try_enqueue({true, 100, 2711}));
  }
  EXPECT_FALSE(speaker.try_enqueue({true, 100, 2711}));
  EXPECT_EQ(speaker.entries_held(), kQueued + 1);
  EXPECT_EQ(speaker.tones_waiting(), kQueued);
  EXPECT_EQ(speaker.counts_remaining(), 100u);

  // 30 counts later: 70 left of the first entry.
  speaker.advance(frames_of_counts(30));
  EXPECT_EQ(speaker.counts_remaining(), 70u);
  speaker.advance(frames_of_counts(100) - frames_of_counts(30));
  EXPECT_EQ(speaker.tones_waiting(), kQueued - 1);
  EXPECT_TRUE(speaker.try_enqueue({true, 100, 2711}));

  speaker.stop();
  EXPECT_EQ(speaker.entries_held(), 0u);
  EXPECT_EQ(speaker.tones_waiting(), 0u);
  EXPECT_EQ(speaker.counts_remaining(), 0u);
}

TEST_F(SpeakerTest, StopSilencesWithinItsRampAndIsTold) {
  ASSERT_TRUE(speaker.try_enqueue({true, 4500, 17292}));
  render(1000);
  speaker.stop();
  render(256);
  const std::vector<SpeakerEvent> expected = {{0, 17292}, {1000, {}}};
  EXPECT_EQ(listener.events, expected);
  EXPECT_NE(output[1000], 0);
  EXPECT_TRUE(std::all_of(output.begin() + 1000 + SquareVoice::kRampFrames, output.end(),
                          [](std::int16_t s) { return s == 0; }));
}

TEST_F(SpeakerTest, StopThenNewNoteIsToldAsBothAndStaysSmooth) {
  ASSERT_TRUE(speaker.try_enqueue({true, 4500, 17292}));
  render(300);
  speaker.stop();
  ASSERT_TRUE(speaker.try_enqueue({true, 4500, 17292}));
  speaker.stop();
  ASSERT_TRUE(speaker.try_enqueue({true, 4500, 4554}));
  render(300);
  const std::vector<SpeakerEvent> expected = {{0, 17292}, {300, {}}, {300, 4554}};
  EXPECT_EQ(listener.events, expected);
  // The new pitch takes over where the old one was: no jump at the change.
  EXPECT_LT(std::abs(output[300] - output[299]), 0.1 * kFullLevel);
}

// The ramp where a tone starts, stops or runs out: from silence to full level (or back)
// over 1 to 2 ms, never in one step. The low tone has no edge in the ramps.
class Ramps : public SpeakerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Ramps, RiseAndFallOverOneToTwoMilliseconds) {
  const bool by_stop = GetParam();
  ASSERT_TRUE(speaker.try_enqueue({true, by_stop ? 4500u : 2u, 17292}));
  render(by_stop ? 200 : 0);
  if (by_stop) speaker.stop();
  render(400);
  const std::uint64_t fall_at = by_stop ? 200 : frames_of_counts(2);

  const auto level = [&](std::size_t i) { return std::abs(output[i]) / kFullLevel; };
  // Rise: heard from the first frame, full only after 1 ms.
  EXPECT_GT(level(0), 0.0);
  EXPECT_LT(level(0), 0.01);
  const auto full_from = static_cast<std::size_t>(
      std::find_if(output.begin(), output.end(), [](std::int16_t s) { return s >= kFullLevel; }) -
      output.begin());
  EXPECT_GE(full_from, 48u);
  EXPECT_LE(full_from, 96u);
  // Fall: full just before the change, silent within 2 ms but not before 1 ms.
  EXPECT_GT(level(fall_at - 1), 0.99);
  EXPECT_GT(level(fall_at + 47), 0.0);
  for (std::size_t i = fall_at + 96; i < output.size(); ++i) ASSERT_EQ(output[i], 0) << i;
  // Never a big step anywhere in the two ramps.
  for (std::size_t i = 1; i < output.size(); ++i) {
    ASSERT_LT(std::abs(output[i] - output[i - 1]), 0.05 * kFullLevel) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(StopOrQueueEnd, Ramps, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stop" : "QueueEnd"; });

// Pitch over a long stretch: rising zero crossings of the steady wave, interpolated.
TEST_F(SpeakerTest, PitchIsExactlyTheTimerFrequency) {
  for (const std::uint16_t divisor : std::initializer_list<std::uint16_t>{17292, 4554, 537, 150}) {
    output.clear();
    speaker.stop();
    ASSERT_TRUE(speaker.try_enqueue({true, 4500, divisor}));
    render(3 * kSampleRate_hz);
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 4800; i < output.size(); ++i) {
      if (output[i - 1] < 0 && output[i] >= 0) {
        const double at =
            static_cast<double>(i - 1) + double(-output[i - 1]) / (output[i] - output[i - 1]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    ASSERT_GT(crossings, 10) << divisor;
    const double measured_hz = (crossings - 1) * double{kSampleRate_hz} / (last - first);
    const double exact_hz = static_cast<double>(kTimerHz) / divisor;
    EXPECT_NEAR(measured_hz, exact_hz, exact_hz * 1e-5) << divisor;
  }
}

TEST_F(SpeakerTest, PeaksStayWellBelowFullScale) {
  for (const std::uint16_t divisor : std::initializer_list<std::uint16_t>{17292, 537, 150}) {
    output.clear();
    speaker.stop();
    ASSERT_TRUE(speaker.try_enqueue({true, 100, divisor}));
    render(4800);
    const int peak = std::abs(*std::max_element(
        output.begin(), output.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LT(peak, 32767 / 2.8) << divisor;  // below -9 dBFS
    EXPECT_GT(peak, 32767 / 5.6) << divisor;  // above -15 dBFS
  }
}

}  // namespace
}  // namespace kavra::testing
