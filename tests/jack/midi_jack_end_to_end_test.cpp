// MIDI end to end: the real binary in tmux with --midi --midi-api jack (--no-sound, or its
// sound through JACK too) on a private JACK server (the dummy driver, no sound card), its
// ports connected by --midi-connect to a probe client that records what KAVRA sends and
// sends it notes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jack/organ_in_tmux.h"
#include "jack/sound_probe.h"
#include "support/child_process.h"
#include "support/jack_midi.h"
#include "support/take_file_readers.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::vector<std::string> kAllOff = {"B0 40 00", "B0 78 00", "B0 7B 00"};
// The welcome screen's last line, drawn once it is up; and the play screen's exit button,
// the last thing drawn before keys are played.
constexpr char kWelcomeLine[] = "Press any key to play.";
constexpr char kPlayScreensLast[] = "F3: Exit";

class MidiJackEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
    server_ = std::make_unique<JackServer>();
    if (!server_->running()) GTEST_SKIP() << "no JACK server could start: " << server_->problem();
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open()) << "the probe could not join the JACK server";
  }

  // Starts the organ connected to the probe both ways, with `more` options, and waits until
  // it is. Without a sound card unless `environment` asks for one (SDL_AUDIODRIVER=jack).
  std::unique_ptr<OrganInTmux> start_organ(bool own_pane = false,
                                           const std::string& environment = "",
                                           const std::string& more = "") {
    auto organ = std::make_unique<OrganInTmux>(
        std::string("--midi --midi-api jack ") + (environment.empty() ? "--no-sound " : "") +
            "--midi-connect " + probe_->port("in") + " --midi-connect " + probe_->port("out") +
            " " + more,
        own_pane, environment);
    EXPECT_TRUE(probe_->wait_until_connected(10)) << organ->error_output();
    EXPECT_TRUE(organ->wait_for_text(kWelcomeLine)) << organ->error_output();
    return organ;
  }

  // Leaves the welcome screen and plays o2c with q; waits for its note-on.
  void play_q(const OrganInTmux& organ) {
    organ.keys("Space");
    ASSERT_TRUE(organ.wait_for_text(kPlayScreensLast)) << organ.error_output();
    organ.keys("q");
    const auto received = probe_->wait_for(1, 5);
    ASSERT_THAT(MidiProbe::bytes_of(received), ElementsAre("90 3C 60"));
  }

  // Leaves the welcome screen with a note into KAVRA:in, as the first key would.
  void leave_welcome_by_midi(const OrganInTmux& organ) {
    const std::string welcome = organ.screen();
    probe_->send(0x90, 40, 100);
    ASSERT_TRUE(organ.wait_for_screen(welcome, false, 5));
    probe_->send(0x80, 40, 0);  // released before it repeats into play
    ASSERT_TRUE(organ.wait_for_text(kPlayScreensLast)) << organ.error_output();
  }

  // The ports of clients whose names begin with KAVRA, sorted.
  std::vector<std::string> kavras_ports() const {
    std::vector<std::string> ports;
    for (const std::string& port : probe_->ports()) {
      if (port.starts_with("KAVRA")) ports.push_back(port);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
  }

  std::unique_ptr<JackServer> server_;
  std::unique_ptr<MidiProbe> probe_;
};

// The notes' whole-note length at the organ's tempo: how long a note rings when nothing
// ends it.
constexpr double kWholeNote_s = 7.72;

TEST_F(MidiJackEndToEnd, TypedKeysSendTheirNotesOnAndOffAndF3EndsWithTheAllOff) {
  const auto organ = start_organ();
  play_q(*organ);
  pause(0.3);
  organ->keys("w");  // o2d takes over: o2c's note-off, then o2d's note-on
  pause(0.3);
  organ->keys("F3");
  ASSERT_EQ(organ->wait_for_exit(10), 0) << organ->error_output();
  EXPECT_THAT(MidiProbe::bytes_of(probe_->received()),
              ElementsAre("90 3C 60", "80 3C 00", "90 3E 60", "80 3E 00", "B0 40 00", "B0 78 00",
                          "B0 7B 00"));
}

TEST_F(MidiJackEndToEnd, EveryWayOutTurnsTheSoundingNoteOffAndSendsTheAllOff) {
  struct Case {
    const char* name;
    void (*end)(const OrganInTmux& organ);
    bool own_pane;  // kavra as the pane's own process, so it loses its terminal itself
  };
  const Case cases[] = {
      {"F3", [](const OrganInTmux& organ) { organ.keys("F3"); }, false},
      {"Ctrl+C", [](const OrganInTmux& organ) { organ.keys("C-c"); }, false},
      {"SIGINT", [](const OrganInTmux& organ) { EXPECT_TRUE(organ.send_signal(SIGINT)); }, false},
      {"SIGTERM", [](const OrganInTmux& organ) { EXPECT_TRUE(organ.send_signal(SIGTERM)); }, false},
      {"SIGHUP", [](const OrganInTmux& organ) { EXPECT_TRUE(organ.send_signal(SIGHUP)); }, false},
      {"the terminal lost", [](const OrganInTmux& organ) { organ.kill_server(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe_.reset();  // a fresh probe, under the same name
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open());
    const auto organ = start_organ(c.own_pane);
    const pid_t pid = organ->pid();
    ASSERT_GT(pid, 0) << organ->error_output();
    play_q(*organ);
    c.end(*organ);
    const std::vector<std::string> expected = {"90 3C 60", "80 3C 00", kAllOff[0], kAllOff[1],
                                               kAllOff[2]};
    EXPECT_THAT(MidiProbe::bytes_of(probe_->wait_for(expected.size(), 10)),
                ElementsAreArray(expected));
    // The process is gone, its client with it.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) pause(0.05);
    EXPECT_NE(::kill(pid, 0), 0) << "kavra still runs";
  }
}

// Sends kavra (`pid`, never 0 or -1) `signal_number` twice, 10 ms apart.
void send_twice(pid_t pid, int signal_number) {
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, signal_number), 0);
  pause(0.01);
  ::kill(pid, signal_number);  // kavra may have ended already
}

// Cut off from outside while a note sounds, however it comes: tmux's kill-session (SIGHUP
// from tmux and again from the terminal it closes), the terminal gone, or two SIGTERMs or
// SIGHUPs close together. The note's off goes out, then the all-off, and the MIDI file ends
// the note and its track.
TEST_F(MidiJackEndToEnd, CutOffFromOutsideTheSoundingNoteEndsOnMidiAndInTheMidiFile) {
  struct Case {
    const char* name;
    void (*end)(const OrganInTmux& organ, pid_t pid);
    bool own_pane;  // kavra as the pane's own process, so it loses its terminal itself
  };
  const Case cases[] = {
      {"tmux kill-session", [](const OrganInTmux& organ, pid_t) { organ.kill_session(); }, false},
      {"the terminal lost", [](const OrganInTmux& organ, pid_t) { organ.kill_server(); }, true},
      {"two SIGTERMs", [](const OrganInTmux&, pid_t pid) { send_twice(pid, SIGTERM); }, false},
      {"two SIGHUPs", [](const OrganInTmux&, pid_t pid) { send_twice(pid, SIGHUP); }, false},
  };
  const std::string midi_path = (std::filesystem::temp_directory_path() /
                                 ("kavra-cut-" + std::to_string(::getpid()) + ".mid"))
                                    .string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(midi_path);
    probe_.reset();  // a fresh probe, under the same name
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open());
    const auto organ = start_organ(c.own_pane, "", "--midi-file " + midi_path);
    const pid_t pid = organ->pid();
    ASSERT_GT(pid, 0) << organ->error_output();
    play_q(*organ);
    c.end(*organ, pid);
    EXPECT_THAT(MidiProbe::bytes_of(probe_->wait_for(5, 10)),
                ElementsAre("90 3C 60", "80 3C 00", kAllOff[0], kAllOff[1], kAllOff[2]));
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) pause(0.05);
    ASSERT_NE(::kill(pid, 0), 0) << "kavra still runs";
    const MidiContents midi = read_midi_file(midi_path);
    EXPECT_EQ(midi.error, "") << "the track is ended";
    ASSERT_EQ(midi.notes.size(), 2u);
    EXPECT_TRUE(midi.notes[0].on);
    EXPECT_FALSE(midi.notes[1].on) << "the note is ended in the file";
    EXPECT_EQ(midi.notes[1].note, 60);
  }
  std::filesystem::remove(midi_path);
}

// Without a sound card (SDL's driver fails to open) the speaker runs on the MIDI system's
// clock as with --no-sound: every note goes out, and the end line says the card was missing.
TEST_F(MidiJackEndToEnd, NotesGoOutWhenTheSoundCardFailsToOpen) {
  OrganInTmux organ("--midi --midi-api jack --midi-connect " + probe_->port("in") +
                        " --midi-connect " + probe_->port("out"),
                    false, "SDL_AUDIODRIVER=nosuchdriver");
  ASSERT_TRUE(probe_->wait_until_connected(10)) << organ.error_output();
  ASSERT_TRUE(organ.wait_for_text(kWelcomeLine)) << organ.error_output();
  play_q(organ);
  organ.keys("F3");
  ASSERT_EQ(organ.wait_for_exit(10), 0) << organ.error_output();
  EXPECT_THAT(MidiProbe::bytes_of(probe_->received()),
              ElementsAre("90 3C 60", "80 3C 00", kAllOff[0], kAllOff[1], kAllOff[2]));
  EXPECT_THAT(organ.error_output(), HasSubstr("no sound: SDL could not open the sound card"));
}

TEST_F(MidiJackEndToEnd, NotesIntoKavraInMarkTheKeysAndSound) {
  const auto organ = start_organ();
  const std::string welcome = organ->screen();
  probe_->send(0x90, 40, 100);  // the first note-on ends the welcome screen, as a key would
  ASSERT_TRUE(organ->wait_for_screen(welcome, false, 5));
  probe_->send(0x80, 40, 0);  // released before it repeats into play
  ASSERT_TRUE(organ->wait_for_text(kPlayScreensLast));
  const std::string play_screen = organ->screen();
  probe_->send(0x90, 64, 100);  // o2e: the e key
  const auto received = probe_->wait_for(1, 5);
  EXPECT_THAT(MidiProbe::bytes_of(received), ElementsAre("90 40 60"));
  EXPECT_TRUE(organ->wait_for_screen(play_screen, false, 3)) << "the key display marks the note";
  probe_->send(0x80, 64, 0);
  // Sustain is on: the note ends a second after its press.
  EXPECT_THAT(MidiProbe::bytes_of(probe_->wait_for(2, 3)), ElementsAre("90 40 60", "80 40 00"));
  EXPECT_TRUE(organ->wait_for_screen(play_screen, true, 3)) << "the key is unmarked again";
  // A note of another channel, or outside the organ, plays nothing.
  probe_->send(0x91, 64, 100);
  probe_->send(0x90, 20, 100);
  pause(0.5);
  EXPECT_EQ(probe_->received().size(), 2u);
  organ->keys("F3");
  EXPECT_EQ(organ->wait_for_exit(10), 0) << organ->error_output();
}

// A held MIDI note repeats its key as a held PC key does (after 0.5 s, then at the
// typematic's rate), so the organ's 1 s rule does not cut it: it sounds until its note-off,
// then ends by the rules (sustain is on: a second after the key's last repeat).
TEST_F(MidiJackEndToEnd, AHeldMidiNoteSoundsUntilItsNoteOff) {
  const auto organ = start_organ();
  const std::string welcome = organ->screen();
  probe_->send(0x90, 40, 100);  // ends the welcome screen
  ASSERT_TRUE(organ->wait_for_screen(welcome, false, 5));
  probe_->send(0x80, 40, 0);
  ASSERT_TRUE(organ->wait_for_text(kPlayScreensLast));
  probe_->send(0x90, 64, 100);
  ASSERT_THAT(MidiProbe::bytes_of(probe_->wait_for(1, 5)), ElementsAre("90 40 60"));
  pause(2.0);  // twice the 1 s rule
  EXPECT_THAT(MidiProbe::bytes_of(probe_->received()), ElementsAre("90 40 60"))
      << "the held note was cut before its note-off";
  probe_->send(0x80, 64, 0);
  EXPECT_THAT(MidiProbe::bytes_of(probe_->wait_for(2, 3)), ElementsAre("90 40 60", "80 40 00"));
  organ->keys("F3");
  EXPECT_EQ(organ->wait_for_exit(10), 0) << organ->error_output();
  EXPECT_THAT(MidiProbe::bytes_of(probe_->received()),
              ElementsAre("90 40 60", "80 40 00", kAllOff[0], kAllOff[1], kAllOff[2]));
}

// With the sound through JACK as well, the sound's port and the MIDI ports are one
// client's, and both carry the organ's notes.
TEST_F(MidiJackEndToEnd, SoundAndMidiThroughJackAreOneClientKavra) {
  const auto organ = start_organ(false, "SDL_AUDIODRIVER=jack");
  EXPECT_THAT(kavras_ports(), ElementsAre("KAVRA:audio_out", "KAVRA:in", "KAVRA:out"))
      << organ->error_output();
  SoundProbe listener;
  ASSERT_TRUE(listener.open());
  ASSERT_TRUE(listener.listen_to("KAVRA:audio_out", kPatience_s)) << organ->error_output();
  play_q(*organ);
  EXPECT_TRUE(eventually([&] { return listener.heard_sound(0.2); }, 10)) << "no sound was heard";
  organ->keys("F3");
  ASSERT_EQ(organ->wait_for_exit(10), 0) << organ->error_output();
  EXPECT_THAT(MidiProbe::bytes_of(probe_->received()),
              ElementsAre("90 3C 60", "80 3C 00", kAllOff[0], kAllOff[1], kAllOff[2]));
}

// More messages in one cycle than KAVRA:in holds, the note-off last: the note-ons past the
// room are dropped, the note-off is kept, and the end says how many were dropped.
TEST_F(MidiJackEndToEnd, AFloodIntoKavraInDropsNoteOnsButNeverTheNoteOff) {
  constexpr std::size_t kFlood = 1100;
  const auto organ = start_organ();
  leave_welcome_by_midi(*organ);
  std::vector<std::array<unsigned char, 3>> burst;
  for (std::size_t i = 0; i <= kFlood; ++i) {
    burst.push_back({static_cast<unsigned char>(i < kFlood ? 0x90 : 0x80), 64,
                     static_cast<unsigned char>(i < kFlood ? 100 : 0)});
  }
  // The note-off that left the welcome screen may not have gone out yet: it goes first.
  const std::size_t first = probe_->send_all(burst);
  const std::size_t last = first + burst.size() - 1;
  ASSERT_TRUE(eventually([&] { return probe_->sent_count() > last; }, 5));
  const std::vector<ProbeSent> sent = probe_->sent();
  ASSERT_EQ(sent[first].cycle_frame, sent[last].cycle_frame)
      << "the probe could not send the flood in one cycle";

  // The note's off comes by the rules (a second after the last press), long before the
  // whole note would have rung out, by the server's own clock.
  const auto received = probe_->wait_for(2, kWholeNote_s + kPatience_s);
  ASSERT_THAT(MidiProbe::bytes_of(received), ElementsAre("90 40 60", "80 40 00"));
  const double rang_s = static_cast<double>(received[1].cycle_frame - sent[last].cycle_frame) /
                        probe_->sample_rate_hz();
  EXPECT_LT(rang_s, kWholeNote_s) << "the note-off was lost in the flood";

  organ->keys("F3");
  ASSERT_EQ(organ->wait_for_exit(10), 0) << organ->error_output();
  const std::string said = organ->error_output();
  const std::string counted = "kavra: MIDI input came faster than the organ takes it: ";
  ASSERT_THAT(said, HasSubstr(counted));
  const long dropped = std::atol(said.c_str() + said.find(counted) + counted.size());
  EXPECT_GT(dropped, 0) << said;
  EXPECT_LT(dropped, static_cast<long>(kFlood)) << said;
  EXPECT_THAT(said, HasSubstr(" messages dropped, never a note-off\n"));
}

// The server stops during play and starts again: KAVRA's ports and the connections it was
// asked for come back by themselves, and a note is heard by a new probe, both ways.
TEST_F(MidiJackEndToEnd, TheServersReturnBringsBackThePortsAndTheirConnections) {
  struct Case {
    const char* name;
    const char* environment;
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {"MIDI alone", "", {"KAVRA:in", "KAVRA:out"}},
      {"the sound through JACK too",
       "SDL_AUDIODRIVER=jack",
       {"KAVRA:audio_out", "KAVRA:in", "KAVRA:out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe_.reset();  // a fresh probe, under the same name
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open());
    const auto organ = start_organ(false, c.environment);
    play_q(*organ);
    const pid_t pid = organ->pid();
    ASSERT_GT(pid, 0) << organ->error_output();

    probe_.reset();
    server_->stop();
    organ->keys("w");  // the organ plays on without the server
    pause(0.5);
    ASSERT_EQ(::kill(pid, 0), 0) << "the organ ended with the server: " << organ->error_output();

    ASSERT_TRUE(server_->start()) << server_->problem();
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open());
    ASSERT_TRUE(probe_->wait_until_connected(kPatience_s))
        << "KAVRA's ports did not come back connected; the server has "
        << ::testing::PrintToString(kavras_ports()) << "; " << organ->error_output();
    EXPECT_TRUE(eventually([&] { return kavras_ports() == c.ports; }, kPatience_s))
        << ::testing::PrintToString(kavras_ports());
    organ->keys("e");  // o2e out
    EXPECT_TRUE(eventually(
        [&] {
          const auto heard = MidiProbe::bytes_of(probe_->received());
          return std::find(heard.begin(), heard.end(), "90 40 60") != heard.end();
        },
        10))
        << "the note after the server's return did not come out";
    probe_->send(0x90, 67, 100);  // o2g in, and so out
    EXPECT_TRUE(eventually(
        [&] {
          const auto heard = MidiProbe::bytes_of(probe_->received());
          return std::find(heard.begin(), heard.end(), "90 43 60") != heard.end();
        },
        10))
        << "the note into KAVRA:in after the server's return was not played";
    probe_->send(0x80, 67, 0);
    organ->keys("F3");
    EXPECT_EQ(organ->wait_for_exit(kPatience_s), 0) << organ->error_output();
  }
}

TEST_F(MidiJackEndToEnd, AMissingPortOrServerIsAOneLineErrorWithStatusTwo) {
  struct Case {
    const char* options;
    const char* says;
  };
  std::vector<Case> cases = {
      {"--midi --midi-api jack --midi-connect nobody:here",
       "kavra: there is no JACK port named 'nobody:here' (jack_lsp lists them)\n"},
  };
  // Only where there is no sequencer: its error path.
  if (::access("/dev/snd/seq", F_OK) != 0) {
    cases.push_back({"--midi --midi-api alsa",
                     "kavra: --midi-api alsa: the ALSA sequencer cannot be opened ("});
  }
  for (const Case& c : cases) {
    const OrganInTmux organ(c.options);
    EXPECT_EQ(organ.wait_for_exit(10), 2) << c.options;
    EXPECT_THAT(organ.error_output(), HasSubstr(c.says)) << c.options;
  }
  // With no server under that name, JACK is not there.
  ::setenv("JACK_DEFAULT_SERVER", "kavra-nobody", 1);
  const OrganInTmux organ("--midi --midi-api jack");
  EXPECT_EQ(organ.wait_for_exit(10), 2);
  EXPECT_EQ(organ.error_output(), "kavra: --midi-api jack: no JACK server answers\n");
  ::setenv("JACK_DEFAULT_SERVER", server_->name().c_str(), 1);
}

}  // namespace
}  // namespace kavra::testing
