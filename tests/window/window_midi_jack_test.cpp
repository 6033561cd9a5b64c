// MIDI from the window end to end: the real binary in its window on a private X server,
// driven by xdotool, with --midi --midi-api jack --no-sound on a private JACK server (the
// dummy driver, no sound card), its ports connected to a probe client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/jack_midi.h"
#include "support/take_file_readers.h"
#include "support/x_display.h"
#include "window/expected_pictures.h"
#include "window/organ_window.h"
#include "window/x11_window.h"

namespace kavra::testing {
namespace {

using ::testing::ElementsAre;

// The private X server and the fonts, to wait until the window shows a screen.
class WindowMidiJack : public OrganWindowTest {
 protected:
  // Gives the window the keyboard focus, rests the mouse where the expected screens have
  // it and waits for the welcome screen; whether it came.
  bool open_on_welcome(unsigned long window, const ProgramScreens& expected) {
    display_->xdotool("windowfocus --sync " + std::to_string(window));
    move_mouse_to(window, kRestingCell.row, kRestingCell.column);
    const auto differing = wait_until_shown(window, expected.welcome());
    EXPECT_EQ(describe(differing), describe({})) << "welcome screen";
    return differing.empty();
  }
};

// A typed key's note goes out; a note into KAVRA:in plays its key, held as long as the note
// (the emulated keyboard repeats it); closing the window ends the stream with the all-off.
TEST_F(WindowMidiJack, TypedKeysAndMidiInSoundAndClosingTheWindowSendsTheAllOff) {
  const JackServer server;
  if (!server.running()) GTEST_SKIP() << "no JACK server could start: " << server.problem();
  MidiProbe probe;
  ASSERT_TRUE(probe.open()) << "the probe could not join the JACK server";

  const std::string error_path =
      (std::filesystem::temp_directory_path() / ("kavra-window-midi-" + std::to_string(::getpid())))
          .string();
  ChildProcess::Options options;
  options.arguments = {KAVRA_BINARY,     "--window",       "--midi",         "--midi-api",
                       "jack",           "--no-sound",     "--midi-connect", probe.port("in"),
                       "--midi-connect", probe.port("out")};
  options.environment = window_environment(*display_);
  options.stderr_path = error_path;
  const ProgramScreens expected;
  ChildProcess kavra(options);
  ASSERT_TRUE(kavra.started());
  ASSERT_TRUE(probe.wait_until_connected(10)) << read_text(error_path);
  const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << read_text(error_path);
  ASSERT_TRUE(open_on_welcome(window, expected)) << read_text(error_path);

  display_->xdotool("key space");  // ends the welcome screen
  ASSERT_EQ(describe(wait_until_shown(window, expected.play())), describe({})) << "play screen";
  display_->xdotool("key q");  // o2c; sustain is on: it ends a second after the press
  EXPECT_THAT(MidiProbe::bytes_of(probe.wait_for(2, 5)), ElementsAre("90 3C 60", "80 3C 00"));

  probe.send(0x90, 64, 100);  // o2e: the e key, held
  EXPECT_THAT(MidiProbe::bytes_of(probe.wait_for(3, 5)),
              ElementsAre("90 3C 60", "80 3C 00", "90 40 60"));
  pause(2.0);  // twice the 1 s rule
  EXPECT_EQ(probe.received().size(), 3u) << "the held note was cut before its note-off";
  probe.send(0x90, 64, 0);  // velocity 0: the note-off
  EXPECT_THAT(MidiProbe::bytes_of(probe.wait_for(4, 5)),
              ElementsAre("90 3C 60", "80 3C 00", "90 40 60", "80 40 00"));

  // Closing the window while a note sounds: its note-off, then the all-off.
  probe.send(0x90, 60, 100);
  ASSERT_EQ(probe.wait_for(5, 5).size(), 5u);
  std::string error;
  ASSERT_TRUE(send_close_request(display_->name(), window, error)) << error;
  EXPECT_EQ(kavra.wait_for_exit(10), 0) << read_text(error_path);
  const auto received = MidiProbe::bytes_of(probe.wait_for(9, 5));
  ASSERT_GE(received.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(received.begin() + 4, received.end()),
              ElementsAre("90 3C 60", "80 3C 00", "B0 40 00", "B0 78 00", "B0 7B 00"));
  std::filesystem::remove(error_path);
}

// A second SIGTERM or SIGHUP while play is ending waits for the way out, which sends the
// sounding note's note-off and the all-off and then ends the process by the signal. Play is
// made slow to end: the sound card (SDL's disk driver, the largest buffer) plays its last
// ramp out for two buffers, about a third of a second, before the MIDI stream ends.
TEST_F(WindowMidiJack, ASecondEndingSignalWhilePlayEndsStillSendsTheAllOff) {
  const JackServer server;
  if (!server.running()) GTEST_SKIP() << "no JACK server could start: " << server.problem();
  const std::string directory =
      (std::filesystem::temp_directory_path() / ("kavra-window-midi-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(directory);
  const ProgramScreens expected;
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    MidiProbe probe;
    ASSERT_TRUE(probe.open()) << "the probe could not join the JACK server";
    const std::string error_path = directory + "/stderr";
    ChildProcess::Options options;
    options.arguments = {KAVRA_BINARY,     "--window",       "--midi",
                         "--midi-api",     "jack",           "--midi-connect",
                         probe.port("in"), "--midi-connect", probe.port("out")};
    options.environment = window_environment(*display_);
    options.environment["SDL_AUDIODRIVER"] = "disk";
    options.environment["SDL_DISKAUDIOFILE"] = directory + "/sound.raw";
    options.environment["KAVRA_AUDIO_FRAMES"] = "8192";
    options.stderr_path = error_path;
    ChildProcess kavra(options);
    ASSERT_TRUE(kavra.started());
    ASSERT_TRUE(probe.wait_until_connected(10)) << read_text(error_path);
    const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
    ASSERT_NE(window, 0u) << read_text(error_path);
    ASSERT_TRUE(open_on_welcome(window, expected)) << read_text(error_path);
    probe.send(0x90, 40, 100);  // the first note-on ends the welcome screen
    probe.send(0x80, 40, 0);
    ASSERT_EQ(describe(wait_until_shown(window, expected.play())), describe({})) << "play screen";
    probe.send(0x90, 60, 100);  // o2c, held: it sounds while play ends
    ASSERT_THAT(MidiProbe::bytes_of(probe.wait_for(1, 5)), ElementsAre("90 3C 60"));

    ASSERT_EQ(::kill(kavra.pid(), signal_number), 0);
    pause(0.1);  // play is ending: the card plays its last ramp out
    ASSERT_EQ(::kill(kavra.pid(), signal_number), 0);
    kavra.wait_for_exit(10);
    EXPECT_EQ(kavra.killed_by(), signal_number) << read_text(error_path);
    const auto received = MidiProbe::bytes_of(probe.wait_for(5, 5));
    ASSERT_GE(received.size(), 5u) << "no all-off came";
    EXPECT_EQ(received.front(), "90 3C 60");
    EXPECT_THAT(std::vector<std::string>(received.end() - 4, received.end()),
                ElementsAre("80 3C 00", "B0 40 00", "B0 78 00", "B0 7B 00"));
  }
  std::filesystem::remove_all(directory);
}

// The display lost under the window while a note is held (the X server ended): a way out like
// any other. The held note's note-off and the all-off go out, the take's files are finished
// (the MIDI file ends the note, the script has its closing wait), one line of KAVRA's own is
// told and the status is a lost terminal's.
TEST_F(WindowMidiJack, LosingTheDisplayEndsPlayWithTheAllOffAndFinishesTheTake) {
  const JackServer server;
  if (!server.running()) GTEST_SKIP() << "no JACK server could start: " << server.problem();
  MidiProbe probe;
  ASSERT_TRUE(probe.open()) << "the probe could not join the JACK server";
  ChildProcess::Options options;
  options.arguments = {KAVRA_BINARY,     "--window",        "--midi",         "--midi-api",
                       "jack",           "--no-sound",      "--midi-connect", probe.port("in"),
                       "--midi-connect", probe.port("out"), "--record",       file("take.txt"),
                       "--midi-file",    file("take.mid")};
  options.environment = window_environment(*display_);
  options.stderr_path = file("stderr");
  const ProgramScreens expected;
  ChildProcess kavra(options);
  ASSERT_TRUE(kavra.started());
  ASSERT_TRUE(probe.wait_until_connected(10)) << read_text(file("stderr"));
  const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
  ASSERT_NE(window, 0u) << read_text(file("stderr"));
  ASSERT_TRUE(open_on_welcome(window, expected)) << read_text(file("stderr"));
  display_->xdotool("key space");  // ends the welcome screen
  ASSERT_EQ(describe(wait_until_shown(window, expected.play())), describe({})) << "play screen";
  probe.send(0x90, 60, 100);  // o2c, held
  ASSERT_THAT(MidiProbe::bytes_of(probe.wait_for(1, 5)), ElementsAre("90 3C 60"));

  display_->end_server();
  EXPECT_EQ(kavra.wait_for_exit(10), 1);
  EXPECT_EQ(read_text(file("stderr")), "kavra: the display went away\n");
  EXPECT_THAT(MidiProbe::bytes_of(probe.wait_for(5, 5)),
              ElementsAre("90 3C 60", "80 3C 00", "B0 40 00", "B0 78 00", "B0 7B 00"));
  const MidiContents midi = read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_FALSE(midi.notes.empty());
  EXPECT_FALSE(midi.notes.back().on) << "the MIDI file ends on a note-on";
  EXPECT_EQ(midi.notes.back().note, 60);
  // The held key's press, then its repeats: the script runs on to the end with a wait.
  const std::string take = read_text(file("take.txt"));
  ASSERT_NE(take.find("press "), std::string::npos) << take;
  const std::size_t last_line = take.rfind('\n', take.size() - 2);
  EXPECT_EQ(take.compare(last_line + 1, 5, "wait "), 0) << "no closing wait: " << take;
}

}  // namespace
}  // namespace kavra::testing
