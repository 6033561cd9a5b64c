// kavra --sound-check against real sound servers started by the test: what it prints of
// the driver, device, rate, buffer and the server's latency, that the servers are asked
// for the buffer KAVRA uses unless the user asked for something else, and what it says
// without a server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "audio/pulse_stream_latency.h"
#include "sound_servers/leak_check.h"
#include "sound_servers/pulse_server.h"
#include "sound_servers/sound_check_run.h"
#include "support/child_process.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {
namespace {

class PulseSoundCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.ready()) GTEST_SKIP() << server_.problem();
  }
  // The client's environment with the latency requests the user might have set removed.
  std::map<std::string, std::string> environment(int frames) const {
    auto environment = server_.client_environment();
    environment["KAVRA_AUDIO_FRAMES"] = std::to_string(frames);
    environment["PULSE_LATENCY_MSEC"] = "";
    environment["PIPEWIRE_LATENCY"] = "";
    environment["SDL_AUDIO_SAMPLES"] = "";
    return environment;
  }

  ScratchFolder folder_;
  PrivatePulseServer server_{folder_.path()};
};

TEST_F(PulseSoundCheck, TellsTheDriverDeviceRateBufferAndTheStreamsLatencyAtEachBufferSize) {
  for (const int frames : {256, 128, 64}) {
    SCOPED_TRACE("KAVRA_AUDIO_FRAMES=" + std::to_string(frames));
    const SoundCheckRun check = run_sound_check(folder_, environment(frames));
    EXPECT_EQ(check.status, 0) << check.out << check.errors << "the server's log:\n"
                               << read_file(folder_.file("pulseaudio.log"));
    EXPECT_TRUE(contains(check.out, "driver: pulseaudio\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "device: Null Output\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "sample rate: 48000 Hz\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "buffer: " + std::to_string(frames) + " frames ("))
        << check.out;
    // Our request at work: the server holds a few milliseconds for the stream (more when
    // a loaded machine made it raise the latency after an underrun), nowhere near the two
    // seconds a null sink keeps when nobody asks.
    EXPECT_TRUE(contains(check.out, " ms reported by the server")) << check.out;
    EXPECT_GT(check.ms_after("latency: "), 0) << check.out;
    EXPECT_LT(check.ms_after("latency: "), 30) << check.out;
    const std::string requests =
        "latency requests: set PIPEWIRE_LATENCY=" + std::to_string(frames) +
        "/48000 PULSE_LATENCY_MSEC=" + std::to_string(frames == 64 ? 3 : 6) +
        " SDL_AUDIO_SAMPLES=" + std::to_string(frames) + "; the user's own none\n";
    EXPECT_TRUE(contains(check.out, requests)) << check.out;
  }
}

TEST_F(PulseSoundCheck, LeavesTheUsersOwnLatencyRequestAlone) {
  auto asked = environment(256);
  asked["PULSE_LATENCY_MSEC"] = "80";
  const SoundCheckRun check = run_sound_check(folder_, asked);
  ASSERT_EQ(check.status, 0) << check.out << check.errors;
  // The user's 80 ms, not the 6 ms KAVRA would have asked for.
  EXPECT_TRUE(contains(check.out, " ms reported by the server")) << check.out;
  EXPECT_GT(check.ms_after("latency: "), 40) << check.out;
  EXPECT_TRUE(contains(check.out, "the user's own PULSE_LATENCY_MSEC=80\n")) << check.out;
}

TEST_F(PulseSoundCheck, AProcessWithoutAStreamHasNoLatencyToTell) {
  // In this process, so the leak checker sees KAVRA's own use of libpulse whole.
  for (const auto& [name, value] : server_.client_environment())
    setenv(name.c_str(), value.c_str(), 1);
  EXPECT_FALSE(pulse_stream_latency(static_cast<int>(getpid()), 2000));
  for (const auto& [name, value] : server_.client_environment()) unsetenv(name.c_str());
}

TEST(SoundCheckWithoutAServer, SaysWhyAndFails) {
  ScratchFolder folder;
  const SoundCheckRun check =
      run_sound_check(folder, {{"SDL_AUDIODRIVER", "pulseaudio"},
                               {"PULSE_SERVER", "unix:" + folder.file("nobody-listens")},
                               {"HOME", folder.path()}});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.errors, "kavra: no sound: ")) << check.errors;
  EXPECT_EQ(check.out, "");
}

}  // namespace
}  // namespace kavra::testing
