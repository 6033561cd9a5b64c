// The window host on a private X server, fed SDL events as a desktop would send them.

#include "frontend/window/window_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_card.h"
#include "frontend/window/run_window.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "program/smth_ext/text_wipes.h"
#include "support/closing_frame_steps.h"
#include "support/x_display.h"
#include "window/x11_window.h"

// Last: it brings in X11's headers, whose macros (None, Bool) clash with names above.
#include <SDL_syswm.h>

// In sanitizer builds: SDL opens the desktop bus through libdbus, which keeps allocations
// past its last use when no session bus answers; libX11 keeps the converter it builds for
// a window title that is not plain ASCII.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\n";
}

namespace kavra::window {
namespace {

SDL_Event key_event(bool down, SDL_Scancode scancode, bool repeat = false, Uint16 modifiers = 0) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

// One X server for every window of this test program: SDL's video subsystem, once up,
// keeps its connection to the end of the process.
const testing::XDisplay& shared_display() {
  static const testing::XDisplay display;
  static const bool named = display.ok() && ::setenv("DISPLAY", display.name().c_str(), 1) == 0;
  (void)named;
  return display;
}

class WindowHostEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::XDisplay& display = shared_display();
    if (!display.ok()) GTEST_SKIP() << display.problem();
    std::string error;
    host_ = WindowHost::open(glyphs_, error);
    ASSERT_NE(host_, nullptr) << error;
    machine_ = std::make_unique<Machine>(*host_, MachineOptions{});
    // What the X server says about the new window comes first.
    for (int i = 0; i < 3; ++i) host_->wait(machine_->input(), host_->now_s() + 0.05);
  }

  void TearDown() override {
    if (host_ != nullptr) host_->close();
  }

  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // One of the program's poll points with time to wait.
  void poll() { host_->wait(machine_->input(), host_->now_s() + 0.05); }

  Cp437Glyphs glyphs_ = Cp437Glyphs::from_fonts({});
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(WindowHostEvents, RepeatsAreDroppedAndPressAndReleaseComeInPassesOfTheirOwn) {
  push(key_event(true, SDL_SCANCODE_A));
  push(key_event(true, SDL_SCANCODE_A, true));
  push(key_event(false, SDL_SCANCODE_A));
  poll();
  EXPECT_EQ(machine_->port_in(0x60), scan::kA);
  EXPECT_EQ(machine_->read_key(), "a");
  poll();
  EXPECT_EQ(machine_->port_in(0x60), scan::kA | scan::kBreakBit);
  EXPECT_EQ(machine_->read_key(), "") << "SDL's repeat made a key text";
}

TEST_F(WindowHostEvents, FullscreenKeysDoNotReachTheMachine) {
  push(key_event(true, SDL_SCANCODE_F11));
  push(key_event(false, SDL_SCANCODE_F11));
  push(key_event(true, SDL_SCANCODE_LALT));
  push(key_event(true, SDL_SCANCODE_RETURN, false, KMOD_LALT));
  push(key_event(false, SDL_SCANCODE_RETURN, false, KMOD_LALT));
  push(key_event(false, SDL_SCANCODE_LALT));
  for (int i = 0; i < 4; ++i) poll();
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kEnter));
  EXPECT_EQ(machine_->port_in(0x60), scan::kAlt | scan::kBreakBit);
  EXPECT_EQ(machine_->read_key(), "");
  // Enter alone is a key like any other.
  push(key_event(true, SDL_SCANCODE_RETURN));
  poll();
  EXPECT_EQ(machine_->read_key(), "\r");
}

TEST_F(WindowHostEvents, LosingFocusReleasesEveryKey) {
  push(key_event(true, SDL_SCANCODE_LSHIFT));
  push(key_event(true, SDL_SCANCODE_Z));
  poll();
  poll();
  ASSERT_TRUE(machine_->keyboard().is_down(scan::kZ));
  SDL_Event focus_lost{};
  focus_lost.type = SDL_WINDOWEVENT;
  focus_lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  focus_lost.window.windowID = SDL_GetWindowID(host_->window());
  push(focus_lost);
  poll();
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kZ));
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kLeftShift));
}

TEST_F(WindowHostEvents, MouseMovesInCellsAndButtonsAreHeldForAPass) {
  int width = 0, height = 0;
  SDL_GetWindowSize(host_->window(), &width, &height);
  const auto layout = PictureLayout::fit(width, height, 640, 400);
  // The centre of row 13, column 76 (the red light).
  const int x = layout.window_x(75 * 8 + 4);
  const int y = layout.window_y(12 * 16 + 8);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = x;
  motion.motion.y = y;
  push(motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_LEFT;
  button.button.state = SDL_PRESSED;
  button.button.x = x;
  button.button.y = y;
  push(button);
  button.type = SDL_MOUSEBUTTONUP;
  button.button.state = SDL_RELEASED;
  push(button);
  poll();
  EXPECT_EQ(machine_->mouse_driver().x(), 604);
  EXPECT_EQ(machine_->mouse_driver().y(), 100);
  EXPECT_TRUE(machine_->mouse_driver().left_down());
  poll();
  EXPECT_FALSE(machine_->mouse_driver().left_down());
}

class WindowHostEnds : public WindowHostEvents {};

TEST_F(WindowHostEnds, ClosingTheWindowEndsPlayFromTheWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  try {
    poll();
    ADD_FAILURE() << "the wait returned";
  } catch (const EndOfPlay& end) {
    EXPECT_EQ(end.cause, EndOfPlay::Cause::kWindowClosed);
    EXPECT_EQ(end.status, 0);
  }
}

TEST_F(WindowHostEnds, TheErrorReportEndsPlayWithItsMessage) {
  try {
    machine_->set_palette(16, 0);
    ADD_FAILURE() << "the error report returned";
  } catch (const EndOfPlay& end) {
    EXPECT_EQ(end.cause, EndOfPlay::Cause::kErrorReport);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "Illegal function call");
  }
}

// The run function on the way out of an error report: the window closed and the sound
// ended (the death test's child runs it), then the message, then status 1.
TEST_F(WindowHostEnds, TheRunFunctionClosesEverythingThenTellsOfTheErrorReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  host_->close();
  EXPECT_EXIT(std::_Exit(run_window_program(RunOptions{},
                                            [](Machine& pc) {
                                              pc.play("mbmlt32l1o0c");
                                              const float start = pc.clock();
                                              while (pc.clock() - start < 0.2f) {
                                              }
                                              pc.set_palette(16, 0);
                                            })),
              ::testing::ExitedWithCode(1), "Illegal function call\n$");
}

}  // namespace
}  // namespace kavra::window

namespace kavra::window {
namespace {

// The window as the X server holds it: the colour at the centre of the picture.
std::optional<std::uint32_t> centre_colour(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  std::string error;
  const auto shot = testing::capture_x_window(shared_display().name(), info.info.x11.window, error);
  if (!shot) return std::nullopt;
  return shot->at(shot->width / 2, shot->height / 2) & 0xFFFFFF;
}

// Whether the window's picture turns `colour` within a second.
bool window_turns(SDL_Window* window, std::uint32_t colour) {
  for (int i = 0; i < 50; ++i) {
    if (centre_colour(window) == colour) return true;
    SDL_Delay(20);
  }
  return false;
}

TEST_F(WindowHostEvents, AScreenPausedOnAndTheLastScreenAreShownWhateverTheFrameRate) {
  constexpr std::uint32_t kBlue = 0x0000AA, kMagenta = 0xAA00AA, kGreen = 0x00AA00;
  auto paint = [&](int colour) {
    machine_->set_colours(colour, colour);  // a colour on itself: no glyph shows
    machine_->clear_screen();
  };
  paint(1);
  poll();
  ASSERT_TRUE(window_turns(host_->window(), kBlue));
  // A frame, then at once a pause shorter than the frame interval on another screen.
  paint(4);
  host_->wait(machine_->input(), host_->now_s());
  paint(5);
  host_->wait(machine_->input(), host_->now_s() + 0.001);
  EXPECT_TRUE(window_turns(host_->window(), kMagenta)) << "the screen paused on was not shown";
  // The program's last screen, right after a frame.
  paint(4);
  host_->wait(machine_->input(), host_->now_s());
  paint(2);
  host_->present_now(machine_->input());
  EXPECT_TRUE(window_turns(host_->window(), kGreen)) << "the last screen was not shown";
}

// What each frame the window presents shows, from a screen filled with 'X': 'X' where the
// fill stands, ' ' elsewhere.
class WindowHostFrames : public WindowHostEvents {
 protected:
  void SetUp() override {
    WindowHostEvents::SetUp();
    if (host_ == nullptr) return;
    host_->set_frame_listener([this](const TextScreen& screen) {
      std::string cells;
      for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
          cells += screen.shown(row, column).character == 'X' ? 'X' : ' ';
        }
      }
      shown_.push_back(cells);
    });
    testing::fill_screen_with_x(*machine_);
    host_->wait(machine_->input(), host_->now_s());
    machine_->set_colours(0, 0);
  }

  std::vector<std::string> shown_;
};

// The exit transition in real time: every step the closing frame pauses on is presented,
// and so is the blank screen at its end.
TEST_F(WindowHostFrames, EveryPauseOfTheClosingFrameAndTheBlankEndArePresented) {
  ClosingFrame(*machine_);
  host_->present_now(machine_->input());
  ASSERT_FALSE(shown_.empty());
  for (const int steps : {3, 6, 9, 12}) {
    EXPECT_NE(std::find(shown_.begin(), shown_.end(), testing::closing_frame_after_steps(steps)),
              shown_.end())
        << "the pause after step " << steps << " was not presented";
  }
  EXPECT_EQ(shown_.back(), std::string(80 * 25, ' ')) << "the blank end was not presented";
}

// A pause shorter than the frame interval, right after a frame: what stands during it is
// still presented, and so is the last picture.
TEST_F(WindowHostFrames, AFrameThatStandsForAShortPauseIsPresentedAtOnce) {
  for (int steps = 1; steps <= 2; ++steps) {
    testing::blank_as_after_steps(*machine_, steps);
    if (steps == 1) host_->wait(machine_->input(), host_->now_s() + 0.001);
  }
  host_->present_now(machine_->input());
  ASSERT_GE(shown_.size(), 3u);
  EXPECT_EQ(shown_[shown_.size() - 2], testing::closing_frame_after_steps(1))
      << "the paused-on picture was not presented";
  EXPECT_EQ(shown_.back(), testing::closing_frame_after_steps(2));
}

TEST_F(WindowHostEvents, WithoutSoundTheTitleSaysSo) {
  EXPECT_STREQ(SDL_GetWindowTitle(host_->window()), "KAVRA");
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  {
    const SoundCard audio(machine_->input().speaker());
    ASSERT_FALSE(audio.playing());
    host_->show_mute_reason(audio.mute_reason());
  }
  if (before != nullptr) {
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
  const std::string title = SDL_GetWindowTitle(host_->window());
  EXPECT_EQ(title.rfind("KAVRA \u2014 no sound: ", 0), 0u) << title;
}

}  // namespace
}  // namespace kavra::window
