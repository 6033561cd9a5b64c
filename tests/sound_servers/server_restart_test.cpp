// The sound server (PulseAudio, PipeWire) goes away in the middle of play and comes back:
// the organ plays on silently meanwhile, opens the sound again by itself, the next note is
// heard in the server's output, and the terminal is left as it was found.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <type_traits>

#include "sound_servers/leak_check.h"
#include "sound_servers/pipewire_server.h"
#include "sound_servers/pulse_server.h"
#include "terminal/end_to_end_support.h"
#include "terminal/organ_on_a_pty.h"
#include "window/captured_sound.h"

namespace kavra::testing {
namespace {

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// Whether the recording holds a tone of at least `length_s`.
bool holds_a_tone(const std::string& path, double length_s) {
  for (const SoundStretch& stretch : stretches_of(read_captured_samples(path))) {
    if (stretch.tone && stretch.length_s() >= length_s) return true;
  }
  return false;
}

// Each server the organ may play through, started by the test and killed as a crash would.
template <typename Server>
class ServerRestart : public ::testing::Test {};
using Servers = ::testing::Types<PrivatePulseServer, PrivatePipeWireServer>;
struct ServerNames {
  template <typename Server>
  static std::string GetName(int) {
    return std::is_same_v<Server, PrivatePulseServer> ? "PulseAudio" : "PipeWire";
  }
};
TYPED_TEST_SUITE(ServerRestart, Servers, ServerNames);

TYPED_TEST(ServerRestart, TheOrganPlaysOnAndTheNextNoteAfterTheReturnIsHeard) {
  ScratchFolder folder;
  TypeParam server(folder.path());
  if (!server.ready()) GTEST_SKIP() << server.problem();

  OrganOnAPty::Environment environment;
  for (const auto& [name, value] : server.client_environment())
    environment.push_back({name, value});
  for (const auto& [name, value] : leak_check_environment()) {
    environment.push_back({name, value});
  }
  environment.push_back({"KAVRA_TRANSCRIPT", folder.file("transcript")});
  OrganOnAPty organ(25, 80, environment, folder.file("organ.err"));
  ASSERT_TRUE(organ.started());
  ASSERT_TRUE(organ.pump_until([&] { return server.streams_of(organ.pid()) == 1; }))
      << "the organ never opened a stream on the server";

  // Past the welcome screen, then a note while the server is there.
  ASSERT_TRUE(organ.pump_until([&] { return contains(organ.output(), "Press any key to play."); }));
  organ.send(" ");
  ASSERT_TRUE(organ.pump_until([&] { return contains(organ.output(), "F3: Exit"); }));
  ASSERT_TRUE(server.record_monitor(folder.file("before.raw")));
  organ.send("a");
  EXPECT_TRUE(organ.pump_until([&] { return holds_a_tone(folder.file("before.raw"), 0.2); }, 10))
      << "no note before the loss";
  server.stop_recording();

  // The server dies; the organ plays on without it.
  server.kill();
  organ.send("s");
  ASSERT_TRUE(organ.pump_until([&] {
    return contains(read_file(folder.file("transcript")), "o1d\"");
  })) << "the organ played no key after the loss";
  ASSERT_TRUE(server.start()) << server.problem();
  ASSERT_TRUE(server.record_monitor(folder.file("after.raw")));
  ASSERT_TRUE(organ.pump_until([&] { return server.streams_of(organ.pid()) == 1; }))
      << "the organ did not open the sound again after the server came back";

  // The next note is heard.
  organ.pump(0.3);
  organ.send("d");
  EXPECT_TRUE(organ.pump_until([&] { return holds_a_tone(folder.file("after.raw"), 0.2); }, 10))
      << "the note after the server's return was not heard; transcript:\n"
      << read_file(folder.file("transcript"));
  server.stop_recording();

  // F3 ends play; the terminal is restored and the end says what happened.
  organ.send("\x1bOR");
  const int status = organ.wait_for_end();
  const std::string errors = read_file(folder.file("organ.err"));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
  termios now{};
  ASSERT_TRUE(organ.settings_now(now));
  EXPECT_TRUE(same_settings(now, organ.settings_before()));
  EXPECT_TRUE(contains(errors, "went away during play once and came back")) << errors;
}

}  // namespace
}  // namespace kavra::testing
