// A take recorded in the real window on a private X server, driven by xdotool, and played
// again: the replay sounds the live take's notes where the live MIDI file has them, the
// window's last picture is the replay's screen at the same moment, and the WAV file holds
// exactly what the sound card was fed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/picture/picture_layout.h"
#include "frontend/picture/screen_renderer.h"
#include "frontend/replay/script.h"
#include "frontend/replay/script_input.h"
#include "frontend/window/console_fonts.h"
#include "platform/midi_note.h"
#include "program/kavra/kavra.h"
#include "support/child_process.h"
#include "support/take_file_readers.h"
#include "support/test_host.h"
#include "support/transcript_events.h"
#include "support/x_display.h"
#include "window/captured_sound.h"
#include "window/expected_pictures.h"
#include "window/organ_window.h"
#include "window/x11_window.h"

namespace kavra::window {
namespace {

// The timer divisor a transcript's "tone" line names.
std::uint16_t divisor_of(const testing::TranscriptEvent& tone) {
  return static_cast<std::uint16_t>(std::stoul(tone.rest));
}

using testing::ChildProcess;
using testing::describe;
using testing::pause;

// One millisecond between two times each rounded to about half a millisecond: a MIDI
// file's tick (1/960 s) and a transcript's millisecond.
constexpr double kPrintedMillisecond_s = 0.0015 + 1e-9;

// The screen of the program replaying `script` on virtual time, at the moment its last
// key goes down (the take's F3), before the machine takes it.
TextScreen screen_before_last_press(const Script& script) {
  testing::TestHost host(600.0);
  MachineOptions options;
  options.start_seconds_since_midnight = script.start_seconds_since_midnight;
  options.typematic = script.auto_repeat;
  Machine machine(host, options);
  std::optional<TextScreen> screen;
  double last_press_s = 0;
  for (const ScriptAction& action : script.actions) {
    if (action.kind == ScriptAction::Kind::kPress) last_press_s = action.at_s();
  }
  for (const ScriptAction& action : script.actions) {
    if (action.at_s() == last_press_s && action.kind == ScriptAction::Kind::kPress) {
      host.at(action.at_s(), [&screen](MachineInput& input) { screen.emplace(input.screen()); });
    }
    // A take records keys and the mouse, never MIDI.
    host.at(action.at_s(),
            [action](MachineInput& input) { apply_key_or_mouse_line(input, action); });
  }
  KavraMain(machine);
  return screen.value_or(machine.screen());
}

// The transcript of the real binary replaying the script at `path`.
std::string replay_take(const std::string& path) {
  return testing::run_command("'" KAVRA_BINARY "' --script '" + path + "'", 60.0);
}

class WindowTakeRoundTrip : public testing::OrganWindowTest {
 protected:
  // kavra in its window recording a take (script, WAV, MIDI file) into the scratch folder,
  // with SDL's audio driver `audio_driver`.
  ChildProcess::Options recording_options(const std::string& audio_driver) const {
    ChildProcess::Options options;
    options.arguments = {KAVRA_BINARY, "--window",       "--record",    file("take.kvs"),
                         "--wav",      file("take.wav"), "--midi-file", file("take.mid")};
    options.environment = testing::window_environment(*display_);
    options.environment["SDL_AUDIODRIVER"] = audio_driver;
    options.environment["SDL_DISKAUDIOFILE"] = file("disk.raw");
    options.stderr_path = file("stderr");
    return options;
  }
};

TEST_F(WindowTakeRoundTrip, ATakeInTheWindowReplaysWithItsNotesAndScreen) {
  ChildProcess kavra(recording_options("disk"));
  ASSERT_TRUE(kavra.started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared";
  pause(0.5);
  display_->xdotool("key space");
  pause(0.5);

  // A scale with a held key (the keyboard's own repeats), a sharp with Shift, the space
  // bar's cut, a click on the green light (sustain off) and two notes without sustain.
  for (const char* key : {"z", "x"}) {
    display_->xdotool(std::string("keydown ") + key);
    pause(0.25);
    display_->xdotool(std::string("keyup ") + key);
  }
  display_->xdotool("keydown c");
  pause(0.9);
  display_->xdotool("keyup c");
  display_->xdotool("keydown shift keydown v");
  pause(0.2);
  display_->xdotool("keyup v keyup shift");
  pause(0.3);
  display_->xdotool("key space");
  pause(0.3);
  move_mouse_to(window, 13, 74);
  pause(0.2);
  display_->xdotool("click 1");
  pause(0.2);
  move_mouse_to(window, testing::kRestingCell.row, testing::kRestingCell.column);
  for (const char* key : {"n", "m"}) {
    display_->xdotool(std::string("keydown ") + key);
    pause(0.2);
    display_->xdotool(std::string("keyup ") + key);
  }
  pause(1.5);
  std::string error;
  const auto last_picture = testing::capture_x_window(display_->name(), window, error);
  ASSERT_TRUE(last_picture) << error;
  display_->xdotool("key F3");
  ASSERT_EQ(kavra.wait_for_exit(15.0), 0) << testing::read_binary_file(file("stderr"));

  const std::string take = testing::read_binary_file(file("take.kvs"));
  const ScriptParse parsed = parse_script(take);
  ASSERT_TRUE(parsed.ok()) << parsed.error->message << "\n" << take;
  ASSERT_NE(take.find("press lshift"), std::string::npos) << take;
  ASSERT_NE(take.find("\ndown\n"), std::string::npos) << take;

  // The window showed what the replay shows at the moment F3 went down.
  EXPECT_EQ(describe(testing::cells_differing(*last_picture,
                                              screen_before_last_press(parsed.script), glyphs_)),
            describe({}));

  // The replay, by the real binary, sounds the live MIDI file's notes. It makes each at the
  // moment the program did live, on virtual time; the live MIDI file has each when the
  // sound card took the buffer it is heard in, which is never before that moment. How
  // long after is the card's latency, measured by the benchmarks. Every change here is the
  // program's own (a key, a release, the cut): the organ's notes outlast every hold.
  const std::string replay = replay_take(file("take.kvs"));
  struct Expected {
    bool on;
    int note;
    double seconds;
  };
  std::vector<Expected> expected;
  int sounding = -1;  // the MIDI note sounding, -1 for none
  for (const testing::TranscriptEvent& event : testing::transcript_events(replay)) {
    if (event.what != "tone" && event.what != "silent") continue;
    if (sounding >= 0) expected.push_back({false, sounding, event.seconds});
    sounding = -1;
    if (event.what == "tone") {
      sounding = midi_note_for_divisor(divisor_of(event));
      expected.push_back({true, sounding, event.seconds});
    }
  }
  ASSERT_GE(expected.size(), 12u) << replay;
  const testing::MidiContents midi = testing::read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), expected.size()) << replay;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(midi.notes[i].on, expected[i].on) << "MIDI event " << i;
    EXPECT_EQ(midi.notes[i].note, expected[i].note) << "MIDI event " << i;
    EXPECT_GE(midi.seconds(midi.notes[i].tick), expected[i].seconds - kPrintedMillisecond_s)
        << "MIDI event " << i << " was heard live before the program made it";
  }

  // The WAV file has the sound card's own samples.
  const testing::WavContents wav = testing::read_wav(file("take.wav"));
  ASSERT_EQ(wav.error, "");
  std::string why;
  EXPECT_TRUE(testing::disk_capture_is_the_wav(testing::read_binary_file(file("disk.raw")),
                                               wav.samples, 256, why))
      << why;
}

// A click on each of the 61 keys of the drawn organ keyboard plays that key's note: the
// take holds the keys the clicks pressed, and its replay by the real binary (the headless
// run of those typed keys) sounds the semitones from the lowest C up, in turn.
TEST_F(WindowTakeRoundTrip, AClickOnEachKeyOfTheDrawnKeyboardPlaysItsNote) {
  const testing::ProgramScreens expected;
  ChildProcess kavra(recording_options("disk"));
  ASSERT_TRUE(kavra.started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared";
  ASSERT_EQ(describe(wait_until_shown(window, expected.welcome())), describe({}));
  display_->xdotool("key space");
  ASSERT_EQ(describe(wait_until_shown(window, expected.play())), describe({}));
  for (int white = 6; white <= 76; white += 2) {
    // Each white key by its lower part, then the black key right of it, if any, by its cell.
    std::vector<std::pair<int, int>> cells = {{17, white}};
    if (expected.play().stored(15, white + 1).character == ' ' && white < 76) {
      cells.push_back({15, white + 1});
    }
    for (const auto& [row, column] : cells) {
      move_mouse_to(window, row, column);
      display_->xdotool("click 1");
    }
  }
  move_mouse_to(window, testing::kRestingCell.row, testing::kRestingCell.column);
  display_->xdotool("key F3");
  ASSERT_EQ(kavra.wait_for_exit(30.0), 0) << testing::read_text(file("stderr"));

  std::vector<int> notes;
  for (const testing::TranscriptEvent& event :
       testing::transcript_events(replay_take(file("take.kvs")))) {
    if (event.what == "tone") notes.push_back(midi_note_for_divisor(divisor_of(event)));
  }
  std::vector<int> semitones;
  for (int note = 36; note <= 96; ++note) semitones.push_back(note);
  EXPECT_EQ(notes, semitones);
}

TEST_F(WindowTakeRoundTrip, ClosingTheWindowFinishesTheTakesFiles) {
  ChildProcess kavra(recording_options("disk"));
  ASSERT_TRUE(kavra.started());
  const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared";
  display_->xdotool("windowfocus --sync " + std::to_string(window));
  display_->xdotool("key space");
  pause(0.5);
  display_->xdotool("keydown a");
  // Closed while the note sounds, once the sound card has taken it.
  ASSERT_TRUE(testing::wait_until_sounding(file("disk.raw")))
      << testing::read_binary_file(file("stderr"));
  std::string error;
  ASSERT_TRUE(testing::send_close_request(display_->name(), window, error)) << error;
  EXPECT_EQ(kavra.wait_for_exit(10.0), 0) << testing::read_binary_file(file("stderr"));
  display_->xdotool("keyup a");

  const std::string take = testing::read_binary_file(file("take.kvs"));
  ASSERT_NE(take.find("press a\nwait "), std::string::npos)
      << "the take's last wait runs on past the press to the end: " << take;
  const testing::MidiContents midi = testing::read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), 2u) << "the sounding note is ended";
  EXPECT_FALSE(midi.notes[1].on);
  const testing::WavContents wav = testing::read_wav(file("take.wav"));
  EXPECT_EQ(wav.error, "");
  EXPECT_GT(wav.samples.size(), 0u);
}

}  // namespace
}  // namespace kavra::window
