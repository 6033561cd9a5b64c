#include "audio/sound_card.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_report.h"
#include "platform/note_player.h"
#include "platform/speaker_events.h"
#include "signal_analysis.h"

namespace kavra::testing {
namespace {

constexpr std::uint64_t kWholeNoteFrames = 370748;  // 4500 counts = 7.7239 s
constexpr double kTimer_hz = kTimerHz;
constexpr double kWholeNote_s = 4500.0 * Speaker::kTimerPeriodsPerCount / kTimer_hz;

// Waits on the real clock for the audio thread to get somewhere. Only a guard against a
// hang; nothing is measured by the clock.
void wait_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the audio device stalled";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The real sound output captured through SDL's disk driver, which writes the device's
// stream to a file and needs no sound card. Its delay is shortened so the stream runs about
// five times faster than real time.
class DiskCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = ::testing::TempDir() + "kavra_sound_" + std::to_string(getpid()) + "_" + name + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    unsetenv("KAVRA_AUDIO_FRAMES");
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Opens the device, runs `drive` while it plays, closes it and returns the stream from
  // the speaker's first frame on (the driver writes silence while the device starts).
  std::vector<std::int16_t> capture(const std::function<void(SoundCard&)>& drive) {
    {
      SoundCard output(speaker);
      EXPECT_TRUE(output.playing()) << output.mute_reason();
      if (!output.playing()) return {};
      buffer_frames = static_cast<std::uint64_t>(output.buffer_frames());
      drive(output);
    }
    std::ifstream file(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    const std::uint64_t rendered = speaker.frames_rendered();
    EXPECT_GE(samples.size(), rendered);
    samples.erase(samples.begin(), samples.end() - static_cast<long>(rendered));
    return samples;
  }

  void play(std::string_view music) { player.play(music, {}); }

  Speaker speaker;
  SpeakerEvents listener{speaker};
  ErrorReport errors{[](std::string_view m) { throw std::runtime_error(std::string(m)); }};
  NotePlayer player{speaker, errors};
  std::uint64_t buffer_frames = 0;

 private:
  std::string path_;
};

// The steady level of a low tone: the median sample size between `from` and `to`.
double steady_level(std::span<const std::int16_t> samples, std::uint64_t from, std::uint64_t to) {
  std::vector<int> sizes;
  for (std::uint64_t i = from; i < to; ++i) sizes.push_back(std::abs(samples[i]));
  std::nth_element(sizes.begin(), sizes.begin() + std::ssize(sizes) / 2, sizes.end());
  return sizes[sizes.size() / 2];
}

// A tone starting at `start` (on the rising half of its wave) is heard from that frame and
// reaches full level after 1 to 2 ms, in small steps.
void expect_smooth_rise(std::span<const std::int16_t> samples, std::uint64_t start, double full) {
  if (start > 0) {
    EXPECT_EQ(samples[start - 1], 0);
  }
  EXPECT_GT(samples[start], 0);
  std::uint64_t full_at = start;
  while (samples[full_at] < 0.99 * full) ++full_at;
  EXPECT_GE(full_at - start, 48u);
  EXPECT_LE(full_at - start, 96u);
  for (std::uint64_t i = std::max<std::uint64_t>(start, 1); i <= full_at; ++i) {
    EXPECT_LT(std::abs(samples[i] - samples[i - 1]), 0.05 * full) << "step at " << i;
  }
}

// A tone stopping at `stop` falls from full level to silence over 1 to 2 ms, in small
// steps. The wave's own edges may fall into the ramp: steps next to a sign change are
// the wave's, not the ramp's.
void expect_smooth_fall(std::span<const std::int16_t> samples, std::uint64_t stop, double full) {
  std::uint64_t last_heard = stop + 1000;
  while (samples[last_heard] == 0) --last_heard;
  EXPECT_GE(last_heard, stop + 47);
  EXPECT_LT(last_heard, stop + 96);
  const auto near_edge = [&](std::uint64_t i) {
    for (std::uint64_t j = i - 20; j <= i + 20; ++j) {
      if ((samples[j - 1] < 0) != (samples[j] < 0) && samples[j] != 0) return true;
    }
    return false;
  };
  double before = 0;
  for (std::uint64_t i = stop - 40; i < stop; ++i)
    before = std::max(before, 1.0 * std::abs(samples[i]));
  EXPECT_GE(before, 0.99 * full);
  for (std::uint64_t i = stop; i <= last_heard + 1; ++i) {
    if (near_edge(i)) continue;
    EXPECT_LT(std::abs(samples[i] - samples[i - 1]), 0.05 * full) << "step at " << i;
  }
}

TEST_F(DiskCapture, WholeNoteOfTheLowestSharp) {
  play("mbmlt32l1o0c#");
  const auto samples = capture([&](SoundCard&) {
    wait_until([&] { return speaker.frames_rendered() > kWholeNoteFrames + 4800; });
  });
  ASSERT_GT(samples.size(), kWholeNoteFrames + 4800);
  const std::vector<SpeakerEvent> expected = {{0, 17292}, {kWholeNoteFrames, {}}};
  EXPECT_EQ(listener.events, expected);

  // Its length counted in heard samples, the stop ramp included.
  const auto heard = [](std::int16_t s) { return s != 0; };
  const auto first = std::find_if(samples.begin(), samples.end(), heard) - samples.begin();
  const auto last = samples.rend() - std::find_if(samples.rbegin(), samples.rend(), heard);
  EXPECT_NEAR(static_cast<double>(last - first) / kSampleRate_hz, kWholeNote_s, 0.010);

  const double measured_hz =
      zero_crossing_frequency_hz(std::span(samples).subspan(4800, kWholeNoteFrames - 9600));
  EXPECT_NEAR(measured_hz, 69.0, 69.0 * 0.005);
  EXPECT_NEAR(measured_hz, kTimer_hz / 17292, 1e-4 * 69.0);  // exactly the timer's pitch
  std::cout << "o0c# measured " << measured_hz << " Hz\n";

  const double full = steady_level(samples, 4800, 52800);
  expect_smooth_rise(samples, 0, full);
  expect_smooth_fall(samples, kWholeNoteFrames, full);
}

TEST_F(DiskCapture, PitchesAndNoAliasingOfTheTopSharp) {
  // Normal articulation: each half note ends in a rest.
  play("mbt120l2o2co5c#");
  const auto samples = capture([&](SoundCard&) {
    wait_until([&] { return speaker.entries_held() == 0 && speaker.frames_rendered() > 120000; });
  });
  ASSERT_EQ(listener.events.size(), 4u);
  struct Note {
    std::uint16_t divisor;
    double nominal_hz;
  };
  const Note notes[] = {{4554, 262}, {537, 2218}};
  for (std::size_t n = 0; n < 2; ++n) {
    const SpeakerEvent& start = listener.events[2 * n];
    const SpeakerEvent& end = listener.events[2 * n + 1];
    ASSERT_EQ(start.divisor, notes[n].divisor);
    const auto steady =
        std::span(samples).subspan(start.frame + 2400, end.frame - start.frame - 4800);
    const double measured_hz = zero_crossing_frequency_hz(steady);
    EXPECT_NEAR(measured_hz, notes[n].nominal_hz, notes[n].nominal_hz * 0.005);
    const double exact_hz = kTimer_hz / notes[n].divisor;
    EXPECT_NEAR(measured_hz, exact_hz, exact_hz * 1e-4);
    std::cout << "divisor " << notes[n].divisor << " measured " << measured_hz << " Hz\n";
  }
  const SpeakerEvent& top = listener.events[2];
  const double worst_db = strongest_non_harmonic_db(std::span(samples).subspan(top.frame + 2400),
                                                    32768, kTimer_hz / 537, 12000);
  EXPECT_LT(worst_db, -50.0);
  std::cout << "o5c# strongest non-harmonic component below 12 kHz: " << worst_db << " dB\n";
  RecordProperty("aliasing_db", std::to_string(worst_db));
}

TEST_F(DiskCapture, StopSilencesWithinOneBufferAndANewNoteStartsWithinOne) {
  play("mbmlt32l1o0c#");
  std::uint64_t stop_requested_at = 0;
  std::uint64_t note_requested_at = 0;
  const auto samples = capture([&](SoundCard&) {
    wait_until([&] { return speaker.frames_rendered() >= 14400; });
    stop_requested_at = speaker.frames_rendered();
    speaker.stop();
    wait_until([&] { return speaker.frames_rendered() >= stop_requested_at + 4800; });
    note_requested_at = speaker.frames_rendered();
    play("o0c#");
    wait_until([&] { return speaker.frames_rendered() >= note_requested_at + 4800; });
  });
  ASSERT_EQ(listener.events.size(), 3u);
  const std::uint64_t stop = listener.events[1].frame;
  EXPECT_FALSE(listener.events[1].divisor);
  EXPECT_GE(stop, stop_requested_at);
  EXPECT_LE(stop, stop_requested_at + buffer_frames);
  const std::uint64_t restart = listener.events[2].frame;
  EXPECT_EQ(listener.events[2].divisor, 17292);
  EXPECT_GE(restart, note_requested_at);
  EXPECT_LE(restart, note_requested_at + buffer_frames);

  const double full = steady_level(samples, 4800, stop);
  expect_smooth_fall(samples, stop, full);
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(stop + buffer_frames),
                          samples.begin() + static_cast<long>(restart),
                          [](std::int16_t s) { return s == 0; }));
  expect_smooth_rise(samples, restart, full);
}

TEST_F(DiskCapture, PlayOutLetsAStopJustAskedForBeHeardWholeBeforeTheDeviceCloses) {
  play("mbmlt32l1o0c#");
  std::uint64_t stop_requested_at = 0;
  const auto samples = capture([&](SoundCard& output) {
    wait_until([&] { return speaker.frames_rendered() >= 14400; });
    stop_requested_at = speaker.frames_rendered();
    speaker.stop();
    output.play_out();
    EXPECT_GE(speaker.frames_rendered(), stop_requested_at + 2 * buffer_frames);
  });
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_FALSE(listener.events[1].divisor);
  const std::uint64_t stop = listener.events[1].frame;
  // The device took the whole stop ramp (under 96 frames) before it closed.
  ASSERT_GE(samples.size(), stop + buffer_frames);
  EXPECT_TRUE(std::any_of(samples.begin() + static_cast<long>(stop) - 40,
                          samples.begin() + static_cast<long>(stop),
                          [](std::int16_t s) { return s != 0; }));
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(stop) + 96, samples.end(),
                          [](std::int16_t s) { return s == 0; }));
}

// The device takes the buffer the settings ask for (KAVRA_AUDIO_FRAMES, whose range the
// settings check), from the fewest frames to the most.
TEST_F(DiskCapture, TheDeviceTakesTheBufferFramesAskedFor) {
  for (const int frames :
       {SoundCardSettings::kDefaultBufferFrames, 512, SoundCardSettings::kFewestBufferFrames,
        SoundCardSettings::kMostBufferFrames}) {
    SoundCardSettings settings;
    settings.buffer_frames = frames;
    SoundCard output(speaker, settings);
    ASSERT_TRUE(output.playing()) << frames << ": " << output.mute_reason();
    EXPECT_EQ(output.buffer_frames(), frames);
    EXPECT_EQ(output.facts().requested_frames, frames);
    EXPECT_EQ(output.mute_reason(), "");
  }
  EXPECT_EQ(SoundCard(speaker).buffer_frames(), 256) << "the default";
}

TEST_F(DiskCapture, WithoutADeviceSaysWhyInOneSentence) {
  setenv("SDL_AUDIODRIVER", "kavra_no_such_driver", 1);
  SoundCard output(speaker);
  EXPECT_FALSE(output.playing());
  EXPECT_EQ(output.buffer_frames(), 0);
  output.play_out();  // nothing to wait for
  const std::string& mute_reason = output.mute_reason();
  EXPECT_EQ(mute_reason.rfind("no sound: SDL could not open the sound card (", 0), 0u)
      << mute_reason;
  EXPECT_EQ(mute_reason.back(), ')');
}

TEST_F(DiskCapture, LeavesOtherSdlSubsystemsRunning) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  {
    SoundCard output(speaker);
    EXPECT_TRUE(output.playing()) << output.mute_reason();
  }
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace kavra::testing
