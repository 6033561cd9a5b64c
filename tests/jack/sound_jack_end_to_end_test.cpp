// KAVRA's sound through a real JACK server on the dummy driver, asked for as SDL users ask
// (SDL_AUDIODRIVER=jack): what --sound-check tells and plays at the server's period and
// rate, what it says without a server, and the server stopped in the middle of play and
// started again, with a listener client hearing KAVRA's port.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "jack/organ_in_tmux.h"
#include "jack/sound_probe.h"
#include "sound_servers/sound_check_run.h"
#include "support/child_process.h"
#include "support/jack_midi.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {
namespace {

constexpr char kOrgansPort[] = "KAVRA:audio_out";

TEST(JackSoundCheck, TellsAndPlaysAtTheServersPeriodAndRate) {
  struct Case {
    int period_frames;
    int rate_hz;
    const char* buffer;  // as the buffer line tells it
  };
  const Case cases[] = {
      {64, 48000, "buffer: 64 frames (1.33 ms)\n"},
      {128, 48000, "buffer: 128 frames (2.67 ms)\n"},
      {256, 48000, "buffer: 256 frames (5.33 ms)\n"},
      {128, 44100, "buffer: 128 frames (2.90 ms)\n"},  // the tone resampled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("jackd -d dummy -p " + std::to_string(c.period_frames) + " -r " +
                 std::to_string(c.rate_hz));
    const JackServer server(c.period_frames, false, c.rate_hz);
    if (!server.running()) GTEST_SKIP() << "no JACK server could start: " << server.problem();
    SoundProbe listener;
    ASSERT_TRUE(listener.open()) << "the listener could not join the JACK server";
    ScratchFolder folder;
    std::optional<SoundCheckRun> check;
    std::thread run([&] { check = run_sound_check(folder, {{"SDL_AUDIODRIVER", "jack"}}); });
    const bool listened = listener.listen_to(kOrgansPort, kPatience_s);
    run.join();
    ASSERT_EQ(check->status, 0) << check->out << check->errors;
    EXPECT_TRUE(contains(check->out, "driver: jack\n")) << check->out;
    EXPECT_TRUE(
        contains(check->out, "device: KAVRA:audio_out to system:playback_1, system:playback_2\n"))
        << check->out;
    EXPECT_TRUE(contains(check->out, "sample rate: " + std::to_string(c.rate_hz) + " Hz\n"))
        << check->out;
    EXPECT_TRUE(contains(check->out, c.buffer)) << check->out;
    // The latency is the period and the port's playback latency behind it, which the dummy
    // driver reports as at least one more period.
    const double period_ms = 1000.0 * c.period_frames / c.rate_hz;
    EXPECT_NEAR(check->ms_after("(period "), period_ms, 0.01) << check->out;
    EXPECT_GE(check->ms_after("+ port latency "), period_ms - 0.01) << check->out;
    EXPECT_NEAR(check->ms_after("latency: "),
                check->ms_after("(period ") + check->ms_after("+ port latency "), 0.02)
        << check->out;
    EXPECT_TRUE(contains(check->out, "note: JACK's period is the server's own")) << check->out;
    // No latency request reaches JACK, so the check tells of none.
    EXPECT_FALSE(contains(check->out, "latency requests")) << check->out;
    // The tone was played through the port, at its pitch: o2a is 440 Hz at any rate.
    ASSERT_TRUE(listened) << "KAVRA's port never appeared";
    EXPECT_TRUE(listener.heard_sound(0.05)) << "the check's tone was not heard";
    EXPECT_NEAR(tone_frequency_hz(listener.samples(), c.rate_hz), 440, 2);
  }
}

TEST(JackSoundCheck, WithoutAServerSaysWhyAndFails) {
  ::setenv("JACK_DEFAULT_SERVER", ("kavra-nobody-" + std::to_string(::getpid())).c_str(), 1);
  ScratchFolder folder;
  const SoundCheckRun check = run_sound_check(folder, {{"SDL_AUDIODRIVER", "jack"}});
  ::unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.errors,
            "kavra: no sound: no JACK server answers (SDL_AUDIODRIVER=jack; KAVRA starts none)\n");
  EXPECT_EQ(check.out, "");
}

TEST(JackRestart, TheOrganPlaysOnAndTheNextNoteAfterTheReturnIsHeard) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
  JackServer server(128);
  if (!server.running()) GTEST_SKIP() << "no JACK server could start: " << server.problem();
  auto listener = std::make_unique<SoundProbe>();
  ASSERT_TRUE(listener->open());
  const ScratchFolder folder;
  const OrganInTmux organ("", false,
                          "SDL_AUDIODRIVER=jack KAVRA_TRANSCRIPT=" + folder.file("transcript"));
  ASSERT_TRUE(listener->listen_to(kOrgansPort, kPatience_s)) << organ.error_output();

  // Past the welcome screen, then a note while the server is there.
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "Press any key to play."); }))
      << organ.screen();
  organ.keys("Space");
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "F3: Exit"); })) << organ.screen();
  organ.keys("a");
  EXPECT_TRUE(eventually([&] { return listener->heard_sound(0.2); }, 10))
      << "no note before the loss";

  // The server stops; the organ plays on without it.
  const pid_t pid = organ.pid();
  ASSERT_GT(pid, 0) << organ.error_output();
  listener.reset();
  server.stop();
  // The organ plays the next key without the server.
  organ.keys("s");
  ASSERT_TRUE(eventually([&] { return contains(read_file(folder.file("transcript")), "o1d\""); }))
      << "the organ played no key after the loss: " << organ.error_output();
  ASSERT_EQ(::kill(pid, 0), 0) << "the organ ended with the server: " << organ.error_output();

  // The server is back: the organ's port comes back by itself, and the next note is heard.
  ASSERT_TRUE(server.start()) << server.problem();
  listener = std::make_unique<SoundProbe>();
  ASSERT_TRUE(listener->open());
  ASSERT_TRUE(listener->listen_to(kOrgansPort, kPatience_s))
      << "the organ did not open the sound again after the server came back";
  pause(0.3);
  organ.keys("d");
  EXPECT_TRUE(eventually([&] { return listener->heard_sound(0.2); }, 10))
      << "the note after the server's return was not heard; jackd said: " << server.problem();

  // F3 ends play; the terminal is restored and the end says what happened.
  organ.keys("F3");
  ASSERT_EQ(organ.wait_for_exit(kPatience_s), 0) << organ.error_output();
  EXPECT_EQ(organ.settings_after(), organ.settings_before());
  EXPECT_FALSE(organ.alternate_screen());
  EXPECT_TRUE(contains(organ.error_output(), "went away during play once and came back"))
      << organ.error_output();
}

}  // namespace
}  // namespace kavra::testing
