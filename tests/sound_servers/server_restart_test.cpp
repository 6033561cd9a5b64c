// The sound server (PulseAudio, PipeWire) goes away in the middle of play and comes back:
// the organ plays on silently meanwhile, opens the sound again by itself, the next note is
// heard in the server's output, and the terminal is left as it was found.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "sound_servers/leak_check.h"
#include "sound_servers/pipewire_server.h"
#include "sound_servers/pulse_server.h"
#include "support/take_file_readers.h"
#include "support/transcript_events.h"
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

using Event = testing::TranscriptEvent;

// The transcript's event lines from `from_s` on.
std::vector<Event> events_from(const std::string& transcript, double from_s) {
  std::vector<Event> events = testing::transcript_events(transcript);
  std::erase_if(events, [&](const Event& event) { return event.seconds < from_s; });
  return events;
}

// The organ's environment: `server`'s clients', the leak checker's, and a transcript in
// `folder`.
template <typename Server>
OrganOnAPty::Environment organ_environment(const Server& server, const ScratchFolder& folder) {
  OrganOnAPty::Environment environment;
  for (const auto& [name, value] : server.client_environment()) {
    environment.push_back({name, value});
  }
  for (const auto& [name, value] : leak_check_environment()) {
    environment.push_back({name, value});
  }
  environment.push_back({"KAVRA_TRANSCRIPT", folder.file("transcript")});
  return environment;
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

  const OrganOnAPty::Environment environment = organ_environment(server, folder);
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

// The server is back a second and a half before the next keys: the speaker's clock never
// waits on a stream that is not pulled, so the note before the keys ends with the first of
// them, and each of theirs is told and written when it is played, none lost or late.
TYPED_TEST(ServerRestart, NoNoteAfterTheReturnIsLostOrLate) {
  ScratchFolder folder;
  TypeParam server(folder.path());
  if (!server.ready()) GTEST_SKIP() << server.problem();

  const OrganOnAPty::Environment environment = organ_environment(server, folder);
  OrganOnAPty organ(25, 80, environment, folder.file("organ.err"),
                    {"--midi-file", folder.file("take.mid")});
  ASSERT_TRUE(organ.started());
  ASSERT_TRUE(organ.pump_until([&] { return server.streams_of(organ.pid()) == 1; }));
  ASSERT_TRUE(organ.pump_until([&] { return contains(organ.output(), "Press any key to play."); }));
  organ.send(" ");
  ASSERT_TRUE(organ.pump_until([&] { return contains(organ.output(), "F3: Exit"); }));
  organ.send("a");
  ASSERT_TRUE(
      organ.pump_until([&] { return contains(read_file(folder.file("transcript")), "tone"); }));

  server.kill();
  organ.send("s");
  ASSERT_TRUE(
      organ.pump_until([&] { return contains(read_file(folder.file("transcript")), "o1d\""); }));
  // PulseAudio's null sink, as a user's idle one, sleeps after its start, so the stream the
  // organ opens again waits to be pulled; PipeWire's dead stream is never told lost before
  // its callbacks have stopped for seconds.
  if constexpr (std::is_same_v<TypeParam, PrivatePulseServer>) {
    ASSERT_TRUE(server.start_asleep()) << server.problem();
  } else {
    ASSERT_TRUE(server.start()) << server.problem();
  }
  ASSERT_TRUE(server.record_monitor(folder.file("after.raw")));
  organ.pump(1.5);
  const auto since_s = [&] {
    const std::vector<Event> events = events_from(read_file(folder.file("transcript")), 0);
    return events.empty() ? 0.0 : events.back().seconds;
  }();
  for (const char* key : {"d", "f", "g"}) {
    organ.send(key);
    organ.pump(0.3);
  }
  // Once the organ's stream is back, the next note is heard.
  ASSERT_TRUE(organ.pump_until([&] { return server.streams_of(organ.pid()) == 1; }));
  organ.send("h");
  EXPECT_TRUE(organ.pump_until([&] { return holds_a_tone(folder.file("after.raw"), 0.2); }, 10))
      << "nothing heard after the return";
  server.stop_recording();
  organ.send("\x1bOR");
  const int status = organ.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(folder.file("organ.err"));

  // Each note's start is told within this of its play: the card's buffers, or the unheard
  // clock's step while the stream does not pull yet. The lost note came 132 ms late or never.
  constexpr double kLate_s = 0.05;
  const std::string transcript = read_file(folder.file("transcript"));
  std::vector<double> plays;
  std::vector<double> tones;
  std::vector<double> ends;  // a silence, or a tone that takes over from the one before
  for (const Event& event : events_from(transcript, since_s + 1e-6)) {
    if (event.what == "play") plays.push_back(event.seconds);
    if (event.what == "tone") tones.push_back(event.seconds);
    if (event.what == "silent" || event.what == "tone") ends.push_back(event.seconds);
  }
  ASSERT_GE(plays.size(), 3u) << transcript;
  ASSERT_GE(tones.size(), 3u) << "a note after the return was lost:\n" << transcript;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(tones[i], plays[i] - 0.002) << "note " << i << "\n" << transcript;
    EXPECT_LE(tones[i], plays[i] + kLate_s) << "note " << i << "\n" << transcript;
  }
  ASSERT_FALSE(ends.empty());
  EXPECT_LE(ends.front(), plays.front() + kLate_s) << "the note before ended late\n" << transcript;

  // The MIDI file has each note when it was played.
  const MidiContents midi = read_midi_file(folder.file("take.mid"));
  ASSERT_EQ(midi.error, "");
  std::vector<double> midi_ons;
  for (const MidiNoteEvent& note : midi.notes) {
    const double at_s = midi.seconds(note.tick);
    if (note.on && at_s > since_s) midi_ons.push_back(at_s);
  }
  ASSERT_GE(midi_ons.size(), 3u) << "a note after the return is missing from the MIDI file";
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(midi_ons[i], tones[i], 0.0015) << "MIDI note " << i;
  }
}

}  // namespace
}  // namespace kavra::testing
