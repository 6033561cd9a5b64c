// The conversion from the speaker's 48 kHz samples to a JACK server's float samples
// at its own rate: the scale of each sample, the pitch kept at every common rate, and the
// input pulled in step with the output, so the organ's clock neither runs ahead nor lags.

#include "audio/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kavra {
namespace {

// A 48 kHz sine of `freq_hz` at amplitude 20000, counting the samples it was asked for.
struct SineAt48k {
  double freq_hz;
  std::size_t pulled = 0;
  void operator()(std::int16_t* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i, ++pulled) {
      const double phase = 2 * std::numbers::pi * freq_hz * static_cast<double>(pulled) /
                           RateConverter::kInputRate_hz;
      out[i] = static_cast<std::int16_t>(std::lround(20000 * std::sin(phase)));
    }
  }
};

// The frequency from the rising zero crossings, each placed between its two samples.
double rising_crossing_frequency_hz(const std::vector<float>& samples, int rate_hz) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (crossings == 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * rate_hz / (last - first);
}

TEST(RateConverter, AtTheSameRateScalesEachSampleIntoMinusOneToOne) {
  const std::vector<std::int16_t> in = {0, 16384, -16384, 32767, -32768, 1};
  std::size_t next = 0;
  RateConverter converter(48000, [&](std::int16_t* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) out[i] = in[next++ % in.size()];
  });
  ASSERT_TRUE(converter.ready());
  EXPECT_FALSE(converter.resamples());
  std::vector<float> out(in.size());
  converter.convert(out.data(), out.size());
  const std::vector<float> expected = {0.0f, 0.5f, -0.5f, 32767.0f / 32768, -1.0f, 1.0f / 32768};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(next, in.size()) << "input pulled ahead of the output";
}

TEST(RateConverter, KeepsThePitchAndThePaceAtEveryCommonServerRate) {
  struct Case {
    int rate_hz;
    std::size_t period_frames;
    double freq_hz;
  };
  const Case cases[] = {
      {44100, 128, 440}, {44100, 64, 4186}, {48000, 256, 440},  {88200, 1024, 262},
      {96000, 64, 7902}, {22050, 256, 440}, {32000, 333, 1760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate_hz) + " Hz, " + std::to_string(c.period_frames) +
                 " frames a period, " + std::to_string(c.freq_hz) + " Hz");
    SineAt48k sine{c.freq_hz};
    RateConverter converter(c.rate_hz, std::ref(sine));
    ASSERT_TRUE(converter.ready()) << converter.why();
    EXPECT_EQ(converter.resamples(), c.rate_hz != 48000);
    // Two seconds of output, one period at a time, as a server's callbacks take it.
    std::vector<float> out;
    std::vector<float> period(c.period_frames);
    while (out.size() < 2 * static_cast<std::size_t>(c.rate_hz)) {
      converter.convert(period.data(), period.size());
      out.insert(out.end(), period.begin(), period.end());
    }
    // The converter's start-up (its filter filling) is left out of the pitch.
    const std::vector<float> settled(out.begin() + c.rate_hz / 10, out.end());
    EXPECT_NEAR(rising_crossing_frequency_hz(settled, c.rate_hz), c.freq_hz, c.freq_hz * 0.001);
    float peak = 0;
    for (const float sample : settled) peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 20000.0f / 32768, 0.05f) << "the level changed";
    // The input is pulled as the output needs it: the output's length in 48 kHz frames,
    // plus no more than the converter's filter and one block of look-ahead.
    const double output_in_input_frames =
        static_cast<double>(out.size()) * RateConverter::kInputRate_hz / c.rate_hz;
    EXPECT_GE(static_cast<double>(sine.pulled), output_in_input_frames);
    EXPECT_LE(static_cast<double>(sine.pulled), output_in_input_frames + 128);
  }
}

}  // namespace
}  // namespace kavra
