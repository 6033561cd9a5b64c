// kavra --sound-check and play through a real PipeWire server started by the test: what
// the check prints (the latency PipeWire's profiler tells for our stream among it), that
// the graph runs at the quantum KAVRA asks for unless the user asked for another, and what
// the check says when no server is there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "audio/pipewire_stream_latency.h"
#include "sound_servers/leak_check.h"
#include "sound_servers/pipewire_server.h"
#include "sound_servers/sound_check_run.h"
#include "support/child_process.h"
#include "terminal/end_to_end_support.h"
#include "terminal/organ_on_a_pty.h"

namespace kavra::testing {
namespace {

class PipeWireSoundCheck : public ::testing::Test {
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
    environment["PIPEWIRE_QUANTUM"] = "";
    environment["SDL_AUDIO_SAMPLES"] = "";
    return environment;
  }

  // The graph's quantum while the organ plays in a terminal with `environment`.
  int quantum_while_playing(const std::map<std::string, std::string>& environment) {
    OrganOnAPty::Environment organ_environment;
    for (const auto& [name, value] : environment) {
      if (!value.empty()) organ_environment.push_back({name, value});
    }
    for (const auto& [name, value] : leak_check_environment()) {
      organ_environment.push_back({name, value});
    }
    OrganOnAPty organ(25, 80, organ_environment, folder_.file("organ.err"));
    if (!organ.started() ||
        !organ.pump_until([&] { return server_.streams_of(organ.pid()) == 1; })) {
      ADD_FAILURE() << "the organ never opened a stream on the server: "
                    << read_file(folder_.file("organ.err"));
      return -1;
    }
    organ.pump(0.3);
    return server_.quantum_frames();
  }

  ScratchFolder folder_;
  PrivatePipeWireServer server_{folder_.path()};
};

TEST_F(PipeWireSoundCheck, TellsTheDriverDeviceRateBufferAndRequestsAtEachBufferSize) {
  for (const int frames : {256, 128, 64}) {
    SCOPED_TRACE("KAVRA_AUDIO_FRAMES=" + std::to_string(frames));
    const SoundCheckRun check = run_sound_check(folder_, environment(frames));
    EXPECT_EQ(check.status, 0) << check.out << check.errors;
    EXPECT_TRUE(contains(check.out, "driver: pipewire\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "device: Null Output\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "sample rate: 48000 Hz\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "buffer: " + std::to_string(frames) + " frames ("))
        << check.out;
    // PipeWire's own figure for our stream, the graph's cycle. Which quantum the graph
    // runs at is for TheGraphRunsAtTheQuantumAskedForOrTheUsersOwn: a loaded machine can
    // catch the graph in the middle of a change from the run before.
    EXPECT_TRUE(contains(check.out, " ms reported by the server (graph quantum ")) << check.out;
    EXPECT_TRUE(contains(
        check.out, "latency requests: set PIPEWIRE_LATENCY=" + std::to_string(frames) + "/48000 "))
        << check.out;
  }
}

TEST_F(PipeWireSoundCheck, ThroughItsPulseAudioLayerNoLatencyIsClaimed) {
  // pipewire-pulse tells 0 ms for every stream's buffer and sink; the check says nothing
  // was reported rather than print that as a figure.
  auto through_pulse = environment(128);
  through_pulse["SDL_AUDIODRIVER"] = "pulseaudio";
  const SoundCheckRun check = run_sound_check(folder_, through_pulse);
  EXPECT_EQ(check.status, 0) << check.out << check.errors;
  EXPECT_TRUE(contains(check.out, "driver: pulseaudio\n")) << check.out;
  EXPECT_TRUE(contains(check.out, "latency: not reported by the pulseaudio driver\n")) << check.out;
}

TEST_F(PipeWireSoundCheck, TheGraphRunsAtTheQuantumAskedForOrTheUsersOwn) {
  // PipeWire's own default quantum is 1024 frames; each of these is KAVRA's request, or
  // the user's own, at work.
  struct Case {
    int kavra_frames;
    std::string users_latency;  // PIPEWIRE_LATENCY as the user set it, or ""
    int quantum_frames;
  };
  for (const Case& c :
       {Case{256, "", 256}, Case{128, "", 128}, Case{64, "", 64}, Case{128, "512/48000", 512}}) {
    SCOPED_TRACE("KAVRA_AUDIO_FRAMES=" + std::to_string(c.kavra_frames) +
                 " PIPEWIRE_LATENCY=" + c.users_latency);
    auto asked = environment(c.kavra_frames);
    asked["PIPEWIRE_LATENCY"] = c.users_latency;
    EXPECT_EQ(quantum_while_playing(asked), c.quantum_frames);
  }
}

TEST_F(PipeWireSoundCheck, AProcessWithoutAStreamHasNoLatencyToTell) {
  // In this process, so the leak checker sees KAVRA's own use of libpipewire whole.
  for (const auto& [name, value] : server_.client_environment())
    setenv(name.c_str(), value.c_str(), 1);
  EXPECT_FALSE(pipewire_stream_latency(static_cast<int>(getpid()), 2000));
  for (const auto& [name, value] : server_.client_environment()) unsetenv(name.c_str());
}

TEST(PipeWireSoundCheckWithoutAServer, SaysWhyAndFails) {
  ScratchFolder folder;
  const std::string runtime = folder.file("runtime");
  const SoundCheckRun check = run_sound_check(folder, {{"SDL_AUDIODRIVER", "pipewire"},
                                                       {"XDG_RUNTIME_DIR", folder.path()},
                                                       {"PIPEWIRE_RUNTIME_DIR", folder.path()},
                                                       {"PULSE_SERVER", "unix:" + runtime},
                                                       {"HOME", folder.path()}});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.errors, "kavra: no sound: ")) << check.errors;
  EXPECT_EQ(check.out, "");
}

}  // namespace
}  // namespace kavra::testing
