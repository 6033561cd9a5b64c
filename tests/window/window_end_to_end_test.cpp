// The real kavra binary in its window on a private X server, driven by xdotool as a
// player would drive it, its sound captured through SDL's disk audio driver.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/picture/picture_layout.h"
#include "frontend/picture/screen_renderer.h"
#include "frontend/run.h"
#include "frontend/window/console_fonts.h"
#include "platform/note_player.h"
#include "platform/scan_codes.h"
#include "support/child_process.h"
#include "support/sound_ending.h"
#include "support/x_display.h"
#include "terminal/end_to_end_support.h"
#include "window/captured_sound.h"
#include "window/expected_pictures.h"
#include "window/organ_window.h"
#include "window/x11_window.h"

namespace kavra::window {
namespace {

using testing::centre_x;
using testing::centre_y;
using testing::ChildProcess;
using testing::describe;
using testing::leak_check_options;
using testing::pause;
using testing::read_text;

// The pitch of the key "a": octave 1's C, divisor 9121 of 1193180 Hz.
constexpr double kKeyAPitch_hz = static_cast<double>(kTimerHz) / 9121;

// The play screen with both lights dark, as a click on the lit red light leaves it.
TextScreen lights_off(const TextScreen& play) {
  TextScreen screen = play;
  screen.set_colours(8, 0);
  for (int column : {74, 76}) {
    screen.move_cursor(13, column);
    screen.print("\x16", false);
  }
  return screen;
}

class WindowEndToEnd : public testing::OrganWindowTest {
 protected:
  void SetUp() override {
    OrganWindowTest::SetUp();
    if (IsSkipped()) return;
    // The font the window draws the CP437 repertoire from, read by the test itself.
    for (const std::string& folder : default_console_font_directories()) {
      font_file_ = testing::FontFile::read(folder + "/FullGreek-VGA16.psf.gz");
      if (font_file_) break;
    }
  }

  // Starts kavra with `arguments` on the private display, sound to the capture file.
  std::unique_ptr<ChildProcess> start_kavra(const std::vector<std::string>& arguments,
                                            const std::string& audio_driver = "disk") {
    ChildProcess::Options options;
    options.arguments = {KAVRA_BINARY};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = testing::window_environment(*display_);
    options.environment["SDL_AUDIODRIVER"] = audio_driver;
    options.environment["SDL_DISKAUDIOFILE"] = sound_path();
    options.stdout_path = (directory_ / "stdout").string();
    options.stderr_path = (directory_ / "stderr").string();
    return std::make_unique<ChildProcess>(options);
  }

  std::string sound_path() const { return (directory_ / "sound.raw").string(); }
  std::string error_output() const { return testing::read_text(directory_ / "stderr"); }

  // Resizes the window and waits until a screenshot has the new size.
  void resize_window(unsigned long window, int width, int height) {
    display_->xdotool("windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
                      std::to_string(height));
    EXPECT_TRUE(takes_size(window, width, height))
        << "the window did not take the size " << width << "x" << height;
  }

  // Whether a screenshot of the window has that size within fifteen seconds.
  bool takes_size(unsigned long window, int width, int height) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string error;
      const auto shot = testing::capture_x_window(display_->name(), window, error);
      if (shot && shot->width == width && shot->height == height) return true;
      pause(0.05);
    }
    return false;
  }

  // Waits until the window shows `screen` as its renderer draws it, and the cells that
  // follow from the rules alone as the font file and the VGA palette say; the cells that
  // still differ at the time limit (empty once it shows it).
  std::vector<CellPosition> wait_for_picture(unsigned long window, const TextScreen& screen,
                                             double timeout_s = 10.0) {
    if (!font_file_) return wait_until_shown(window, screen, timeout_s);
    return wait_until_shown(window, screen, timeout_s, [&](const testing::Screenshot& shot) {
      return testing::cells_unlike_the_rules(shot, screen, *font_file_);
    });
  }

  // Waits for the window of a kavra started with --no-mouse and for its welcome screen,
  // drawn without a pointer; the window, or 0 after a failed expectation.
  unsigned long wait_for_welcome_without_mouse(ChildProcess& kavra) {
    EXPECT_TRUE(kavra.started());
    const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
    EXPECT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
    if (window == 0) return 0;
    TextScreen welcome = testing::ProgramScreens().welcome();
    welcome.set_pointer(std::nullopt);
    const std::vector<CellPosition> differing = wait_for_picture(window, welcome);
    EXPECT_EQ(describe(differing), describe({})) << "welcome screen";
    return differing.empty() ? window : 0;
  }

  std::optional<testing::FontFile> font_file_;
};

TEST_F(WindowEndToEnd, PlaysFromTheKeyboardAndTheMouseAndEndsOnF3) {
  const testing::ProgramScreens expected;
  auto kavra = start_kavra({"--window"});
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();

  // The welcome screen, pixel for pixel, then any key ends it.
  EXPECT_EQ(describe(wait_for_picture(window, expected.welcome())), describe({}))
      << "welcome screen";
  display_->xdotool("key space");
  EXPECT_EQ(describe(wait_for_picture(window, expected.play())), describe({})) << "play screen";

  // A held key sounds; once released, the note ends (sustain is on: 1 s after the last
  // press or auto-repeat).
  display_->xdotool("keydown a");
  pause(1.0);
  display_->xdotool("keyup a");
  ASSERT_TRUE(testing::wait_until_quiet_after_tones(sound_path(), 1)) << error_output();

  // A click on the red light switches the sound off, and the green light with it.
  move_mouse_to(window, 13, 76);
  pause(0.2);
  display_->xdotool("click 1");
  pause(0.2);
  move_mouse_to(window, testing::kRestingCell.row, testing::kRestingCell.column);
  EXPECT_EQ(describe(wait_for_picture(window, lights_off(expected.play()))), describe({}))
      << "lights off";

  // With the sound off a key plays nothing.
  display_->xdotool("keydown s");
  pause(0.5);
  display_->xdotool("keyup s");
  pause(0.3);

  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
  EXPECT_EQ(error_output().find("Illegal function call"), std::string::npos) << error_output();

  // One tone, the key's pitch, as long as it was held plus the sustain, then quiet to the
  // end.
  const auto stretches = testing::stretches_of(testing::read_captured_samples(sound_path()));
  std::vector<testing::SoundStretch> tones;
  for (const auto& stretch : stretches) {
    if (stretch.tone) tones.push_back(stretch);
  }
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].frequency_hz, kKeyAPitch_hz, kKeyAPitch_hz * 0.01);
  EXPECT_GT(tones[0].length_s(), 1.0);
  EXPECT_LT(tones[0].length_s(), 3.0);
  EXPECT_FALSE(stretches.back().tone);
  EXPECT_GT(stretches.back().length_s(), 1.0);
}

// The windows `xev -root -event substructure` told of as mapped and destroyed, in order.
struct WindowEvents {
  std::vector<std::string> mapped;
  std::vector<std::string> destroyed;
};

WindowEvents window_events(const std::string& xev_output) {
  // Each event is a line naming it, then one naming the window it is about:
  // "    event 0x50d, window 0x200006, override NO".
  WindowEvents events;
  std::istringstream lines(xev_output);
  std::vector<std::string>* kind = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (kind != nullptr) {
      const std::size_t at = line.find(", window ");
      if (at != std::string::npos) {
        std::string window = line.substr(at + 9);
        kind->push_back(window.substr(0, window.find(',')));
      }
      kind = nullptr;
    } else if (line.rfind("MapNotify event", 0) == 0) {
      kind = &events.mapped;
    } else if (line.rfind("DestroyNotify event", 0) == 0) {
      kind = &events.destroyed;
    }
  }
  return events;
}

TEST_F(WindowEndToEnd, TheWindowIsShownOnceAndNeverMadeAnew) {
  // A watcher of every top-level window; it is watching once it tells of a window of its
  // own kind (a second xev's) being made.
  ChildProcess::Options watching;
  watching.arguments = {"stdbuf",         "-oL",   "xev",    "-display",
                        display_->name(), "-root", "-event", "substructure"};
  watching.stdout_path = (directory_ / "xev.out").string();
  ChildProcess watcher(watching);
  ASSERT_TRUE(watcher.started());
  ChildProcess::Options marking;
  marking.arguments = {"xev", "-display", display_->name(), "-name", "kavra-test-mark"};
  const auto told_of_a_window = [&] {
    return !window_events(read_text(directory_ / "xev.out")).mapped.empty();
  };
  bool watching_now = false;
  for (int tries = 0; tries < 50 && !watching_now; ++tries) {
    ChildProcess mark(marking);
    watching_now = testing::eventually(told_of_a_window, 2.0);
  }
  ASSERT_TRUE(watching_now) << "xev never told of a window";
  const std::size_t marks = window_events(read_text(directory_ / "xev.out")).mapped.size();

  auto kavra = start_kavra({"--window", "--no-mouse"});
  const unsigned long window = wait_for_welcome_without_mouse(*kavra);
  ASSERT_NE(window, 0u);

  // A window shown and then made anew would flash, and whoever found it first would hold a
  // window that is gone.
  WindowEvents events = window_events(read_text(directory_ / "xev.out"));
  events.mapped.erase(events.mapped.begin(),
                      events.mapped.begin() + static_cast<std::ptrdiff_t>(marks));
  ASSERT_EQ(events.mapped.size(), 1u) << read_text(directory_ / "xev.out");
  EXPECT_EQ(std::strtoul(events.mapped[0].c_str(), nullptr, 16), window);
  EXPECT_EQ(std::count(events.destroyed.begin(), events.destroyed.end(), events.mapped[0]), 0)
      << read_text(directory_ / "xev.out");
  display_->xdotool("key F3");
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
}

// Xvfb's only OpenGL is Mesa's software one: the window draws with SDL's software renderer
// and never loads an OpenGL library (llvmpipe's threads and libLLVM came with it).
TEST_F(WindowEndToEnd, OnADisplayWithSoftwareOpenGlAloneTheWindowLoadsNoOpenGl) {
  auto kavra = start_kavra({"--window", "--no-mouse"});
  const unsigned long window = wait_for_welcome_without_mouse(*kavra);
  ASSERT_NE(window, 0u);
  const std::string maps = read_text("/proc/" + std::to_string(kavra->pid()) + "/maps");
  for (const char* library : {"libGL", "libEGL", "_dri.so", "libLLVM"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  }
  display_->xdotool("key F3");
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
}

TEST_F(WindowEndToEnd, ResizedWindowShowsThePictureFillingItAndCentred) {
  const testing::ProgramScreens expected;
  // And with no sound card to be had.
  auto kavra = start_kavra({"--window", "--no-mouse"}, "kavra-no-such-driver");
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
  display_->xdotool("key space");
  // Without the mouse the pointer is never drawn; the screens are otherwise the same.
  TextScreen play = expected.play();
  play.set_pointer(std::nullopt);
  // The window is resized once the organ has drawn in it: SDL, still setting the window
  // up, may put back the size it made it with.
  ASSERT_EQ(describe(wait_for_picture(window, play)), describe({})) << "play screen";
  // Whole scale 2 then smoothed: 1440x900 with bars beside, 1300x812 with bars above and
  // below. (At whole scale 1 the smoothing blends every pixel with its neighbour, so no
  // pixel would match exactly.)
  for (const auto& [width, height] : {std::pair{1500, 900}, std::pair{1300, 850}}) {
    resize_window(window, width, height);
    EXPECT_EQ(describe(wait_for_picture(window, play)), describe({})) << width << "x" << height;
    std::string error;
    const auto shot = testing::capture_x_window(display_->name(), window, error);
    ASSERT_TRUE(shot) << error;
    ASSERT_EQ(shot->width, width);
    ASSERT_EQ(shot->height, height);
    EXPECT_EQ(shot->at(0, 0), 0u) << "black around the picture";
    EXPECT_EQ(shot->at(width - 1, height - 1), 0u) << "black around the picture";
  }
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
  // The organ played silently and says so once, at the end.
  const std::string said = error_output();
  EXPECT_EQ(said.rfind("kavra: no sound: ", 0), 0u) << said;
  std::istringstream lines(said);
  int own_lines = 0;
  for (std::string line; std::getline(lines, line);) own_lines += line.rfind("kavra:", 0) == 0;
  EXPECT_EQ(own_lines, 1) << said;
}

TEST_F(WindowEndToEnd, MouseFindsTheRedLightInAScaledAndCentredPicture) {
  const testing::ProgramScreens expected;
  auto kavra = start_kavra({"--window"});
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
  display_->xdotool("key space");
  // Resized once the organ has drawn in it, as above.
  EXPECT_EQ(describe(wait_for_picture(window, expected.play())), describe({})) << "play screen";
  resize_window(window, 1500, 900);  // scale 2 smoothed to 1440x900, bars beside
  move_mouse_to(window, testing::kRestingCell.row, testing::kRestingCell.column);
  EXPECT_EQ(describe(wait_for_picture(window, expected.play())), describe({})) << "play screen";
  move_mouse_to(window, 13, 76);
  pause(0.2);
  display_->xdotool("click 1");
  pause(0.2);
  move_mouse_to(window, testing::kRestingCell.row, testing::kRestingCell.column);
  EXPECT_EQ(describe(wait_for_picture(window, lights_off(expected.play()))), describe({}));
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
}

// The private X server has no window manager to give full screen, so F11 makes the window
// itself cover the screen, and F11 again puts it back; either way the picture is laid out
// for the window's real size: whole, centred, nothing cut off.
TEST_F(WindowEndToEnd, FullScreenKeyWithoutAWindowManagerCoversTheScreenAndLaysThePictureOutForIt) {
  const testing::ProgramScreens expected;
  auto kavra = start_kavra({"--window", "--no-mouse"});
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
  display_->xdotool("key space");
  TextScreen play = expected.play();
  play.set_pointer(std::nullopt);
  ASSERT_EQ(describe(wait_for_picture(window, play)), describe({}));
  std::string error;
  const auto windowed = testing::capture_x_window(display_->name(), window, error);
  ASSERT_TRUE(windowed) << error;
  int screen_width = 0, screen_height = 0;
  std::istringstream(display_->xdotool("getdisplaygeometry")) >> screen_width >> screen_height;
  ASSERT_GT(screen_width, windowed->width);

  struct Press {
    const char* name;
    int width;
    int height;
  };
  for (const Press& press : {Press{"F11 on", screen_width, screen_height},
                             Press{"F11 off", windowed->width, windowed->height}}) {
    display_->xdotool("key F11");
    EXPECT_TRUE(takes_size(window, press.width, press.height)) << press.name;
    EXPECT_EQ(describe(wait_for_picture(window, play)), describe({})) << press.name;
  }
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();
}

TEST_F(WindowEndToEnd, ClosingTheWindowEndsAtOnceWithTheSoundStoppedFirst) {
  // Started with no option and no terminal, kavra opens its window.
  const testing::ProgramScreens expected;
  auto kavra = start_kavra({});
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
  display_->xdotool("key space");
  EXPECT_EQ(describe(wait_for_picture(window, expected.play())), describe({})) << "play screen";

  display_->xdotool("keydown a");
  ASSERT_TRUE(testing::wait_until_sounding(sound_path())) << error_output();
  std::string error;
  ASSERT_TRUE(testing::send_close_request(display_->name(), window, error)) << error;
  const auto status = kavra->wait_for_exit(5.0);
  display_->xdotool("keyup a");
  EXPECT_EQ(status, 0) << error_output();

  // The note was sounding when the window closed, and the last samples are quiet: the
  // sound stopped before the device closed.
  const auto samples = testing::read_captured_samples(sound_path());
  const auto stretches = testing::stretches_of(samples);
  ASSERT_FALSE(stretches.empty());
  EXPECT_TRUE(std::any_of(stretches.begin(), stretches.end(),
                          [](const auto& stretch) { return stretch.tone; }));
  EXPECT_LT(testing::peak_of_last(samples, 240), 200);
  EXPECT_EQ(
      testing::why_the_sound_did_not_end_with_its_ramp(testing::read_raw_samples(sound_path())),
      "");
}

// Signals end play from the host's wait, through the run function: the sound ends with
// its ramp and the window closes, then SIGTERM and SIGHUP end the process by themselves;
// SIGINT ends play the way F3 does (exit transition, status 0).
TEST_F(WindowEndToEnd, SignalsEndPlayWithTheSoundsRamp) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    const testing::ProgramScreens expected;
    auto kavra = start_kavra({"--window"});
    ASSERT_TRUE(kavra->started());
    const unsigned long window = open_window();
    ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
    display_->xdotool("key space");
    EXPECT_EQ(describe(wait_for_picture(window, expected.play())), describe({}));
    display_->xdotool("keydown a");
    ASSERT_TRUE(testing::wait_until_sounding(sound_path())) << error_output();
    ::kill(kavra->pid(), signal_number);
    const auto status = kavra->wait_for_exit(15.0);
    display_->xdotool("keyup a");
    if (signal_number == SIGINT) {
      EXPECT_EQ(status, 0) << error_output();
    } else {
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(kavra->killed_by(), signal_number);
    }
    EXPECT_EQ(error_output().find("Illegal"), std::string::npos) << error_output();
    EXPECT_EQ(
        testing::why_the_sound_did_not_end_with_its_ramp(testing::read_raw_samples(sound_path())),
        "");
    EXPECT_TRUE(display_->wait_until_no_window("KAVRA", 10.0)) << "the old window stays";
  }
}

// SDL's scancodes name the physical keys, so the window plays by key position whatever the
// X server's layout: the keys where a US keyboard has z, a, q, 1, 8 and Shift+x play the same
// notes and mark the same keys under German and French layouts as under the US one.
class WindowOnALayout : public WindowEndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(WindowOnALayout, PhysicalKeysPlayTheNotesAndMarksOfTheirUsPositions) {
  if (!testing::on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is needed (x11-xkb-utils)";
  const std::string set_layout =
      testing::run_command("setxkbmap -display " + display_->name() + " " + GetParam() +
                           " && setxkbmap -display " + display_->name() + " -query");
  ASSERT_NE(set_layout.find("layout:     " + GetParam()), std::string::npos) << set_layout;

  struct Key {
    int x_keycode;  // the X server's number of the physical key (Linux's + 8)
    std::uint8_t make_code;
    bool shift;
    int semitone;
    int octave;
  };
  constexpr int kLeftShiftKeycode = scan::kLeftShift + 8;
  const Key keys[] = {
      {scan::kZ + 8, scan::kZ, false, 0, 0},
      {scan::kA + 8, scan::kA, false, 0, 1},
      {scan::kQ + 8, scan::kQ, false, 0, 2},
      {scan::k1 + 8, scan::k1, false, 0, 3},
      {scan::k1 + 7 + 8, scan::k1 + 7, false, 0, 4},
      {scan::kZ + 1 + 8, scan::kZ + 1, true, 3, 0},  // Shift+x: D sharp
  };

  const testing::ProgramScreens expected;
  auto kavra = start_kavra({"--window"});
  ASSERT_TRUE(kavra->started());
  const unsigned long window = open_window();
  ASSERT_NE(window, 0u) << "no window titled KAVRA appeared; " << error_output();
  ASSERT_EQ(describe(wait_for_picture(window, expected.welcome())), describe({}));
  display_->xdotool("key space");
  ASSERT_EQ(describe(wait_for_picture(window, expected.play())), describe({}));

  for (const Key& key : keys) {
    const std::string keycode = std::to_string(key.x_keycode);
    const std::string shift = std::to_string(kLeftShiftKeycode);
    display_->xdotool(key.shift ? "keydown " + shift + " keydown " + keycode
                                : "keydown " + keycode);
    const testing::HeldKeyScreen marked(key.make_code, key.shift);
    EXPECT_EQ(describe(wait_for_picture(window, marked.screen())), describe({}))
        << "the key at X keycode " << keycode << " is not marked as its US key";
    display_->xdotool(key.shift ? "keyup " + keycode + " keyup " + shift : "keyup " + keycode);
    // The note ends a second after its press (sustain is on): then the next one starts
    // from quiet, so each is a stretch of its own.
    const auto played = static_cast<std::size_t>(&key - keys + 1);
    ASSERT_TRUE(testing::wait_until_quiet_after_tones(sound_path(), played))
        << "key " << played - 1;
  }
  display_->xdotool("key F3");
  EXPECT_EQ(kavra->wait_for_exit(15.0), 0) << error_output();

  std::vector<double> heard_hz;
  for (const auto& stretch : testing::stretches_of(testing::read_captured_samples(sound_path()))) {
    if (stretch.tone) heard_hz.push_back(stretch.frequency_hz);
  }
  ASSERT_EQ(heard_hz.size(), std::size(keys));
  for (std::size_t i = 0; i < heard_hz.size(); ++i) {
    const double wanted_hz = 1193180.0 / NotePlayer::divisor_for(keys[i].semitone, keys[i].octave);
    EXPECT_NEAR(heard_hz[i], wanted_hz, wanted_hz * 0.01) << "key " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WindowOnALayout, ::testing::Values("us", "de", "fr"));

TEST(WindowWithoutDisplay, SaysWhatToUseInsteadAndEndsWithStatus2) {
  const auto directory =
      std::filesystem::temp_directory_path() / ("kavra-no-display-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  struct Case {
    const char* display;  // "" for none
    const char* says;
  };
  const Case cases[] = {
      {"",
       "kavra: no display for a window (DISPLAY is not set); run kavra in a terminal or "
       "use --script FILE"},
      // No X server answers there: SDL would fall back on a driver that shows nothing.
      {":65000",
       "kavra: no display answered for a window (DISPLAY=:65000); run kavra in a "
       "terminal or use --script FILE"},
  };
  for (const Case& c : cases) {
    ChildProcess::Options options;
    options.arguments = {KAVRA_BINARY, "--window"};
    options.environment = {{"DISPLAY", c.display},
                           {"WAYLAND_DISPLAY", ""},
                           {"SDL_VIDEODRIVER", ""},
                           {"XDG_STATE_HOME", directory.string()},
                           {"LSAN_OPTIONS", leak_check_options()}};
    options.stderr_path = (directory / "stderr").string();
    ChildProcess kavra(options);
    EXPECT_EQ(kavra.wait_for_exit(10.0), 2) << c.display;
    // The program's own line comes first: what the libraries said goes to their file, which
    // the line may name after its advice. (A sanitizer build's report may follow it.)
    const std::string said = read_text(directory / "stderr");
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace kavra::window
