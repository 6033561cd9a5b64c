#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/midi_key_feed.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/picture_layout.h"
#include "frontend/picture/screen_renderer.h"
#include "frontend/picture/shown_picture.h"
#include "frontend/play_ending.h"
#include "frontend/pointer/pointer_play.h"
#include "frontend/window/display_loss.h"
#include "frontend/window/full_screen.h"
#include "midi/midi_session.h"
#include "platform/host.h"
#include "platform/machine_input.h"

namespace kavra::window {

// Starts SDL's video subsystem on a display the user can see (X11, Wayland, a console),
// not on SDL's invisible stand-ins ("offscreen", "dummy") unless SDL_VIDEODRIVER names one;
// false, with `error` set to a one-line message and the subsystem stopped, when there is
// none.
bool start_video_on_a_display(std::string& error);

// The window front-end's host: real time from the steady clock, input from SDL events,
// the screen shown in a window titled "KAVRA" with integer scaling.
//
// Keys go to the emulated keyboard as the physical keys' set-1 codes (SDL's own key
// repeats are dropped: the keyboard makes its own); F11 and Alt+Enter toggle full screen
// (see FullScreenToggle) and do not reach it. Losing focus releases every key. Closing the window
// ends play at once (EndOfPlay from the wait), and so does losing the display (status 1, as a
// lost terminal; nothing more is asked of the display); signals end it as PlayEnding says
// (SIGTERM and SIGHUP at once, SIGINT the way F3 does).
//
// A press of the left button on the organ keyboard drawn on the play screen plays that key
// (PointerPlay), and sliding plays the keys it crosses; elsewhere the button is the mouse's.
//
// With --midi, an SDL event of the type set_midi names (pushed by MidiWake) wakes the wait;
// the MIDI input becomes key changes that reach the machine one per poll point, like typed
// keys, and repeat by the emulated keyboard's typematic when held.
class WindowHost : public Host {
 public:
  // Opens the window (the video subsystem included); nullptr and `error` set to a
  // one-line message when it cannot. `glyphs` must outlive the host.
  static std::unique_ptr<WindowHost> open(const Cp437Glyphs& glyphs, std::string& error);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  double now_s() override;
  void wait(MachineInput& machine, double deadline_s) override;
  // Nothing to write down: the run function closes the window, then tells.
  void report_error(std::string_view) override {}

  // The window (tests look at it).
  SDL_Window* window() const { return window_; }

  // Shows the screen as it is now, whatever the frame rate: the last screen is seen before
  // the window closes.
  void present_now(MachineInput& machine);
  // Calls `listener` with the screen each time a frame of it is presented (tests read the
  // frames the window showed).
  void set_frame_listener(std::function<void(const TextScreen& shown)> listener) {
    frame_listener_ = std::move(listener);
  }
  // Says in the window's title that the organ is mute, and `mute_reason` (why).
  void show_mute_reason(std::string_view mute_reason);
  // Closes the window. Later calls do nothing. For the end of the process: SDL's video
  // subsystem stays initialised.
  void close();
  // Takes MIDI input from `midi` (which must outlive the host) when an event of
  // `event_type` comes.
  void set_midi(MidiSession* midi, std::uint32_t event_type);

 private:
  WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
             const Cp437Glyphs& glyphs);

  // What an event was to the machine.
  enum class Input : std::uint8_t {
    kNone,      // nothing the program can see (a window event, say)
    kMotion,    // a mouse move: later moves may follow in the same pass
    kDiscrete,  // a key or button going down or up: the program gets a pass to see it
  };
  Input handle(MachineInput& machine, const SDL_Event& event);
  // Applies a key event; true when it reached the machine.
  bool handle_key(MachineInput& machine, const SDL_KeyboardEvent& key, bool down);
  void move_mouse(MachineInput& machine, int window_x, int window_y);
  // The drawable pixel under a window position.
  std::pair<int, int> drawable_at(int window_x, int window_y) const;
  // The mouse's left button on the drawn organ keyboard: its key changes join MIDI's queue
  // and reach the machine one per poll point. kMotion when the button is not the keyboard's
  // (it stays the mouse's); else whether a change reached the machine now.
  Input play_pointer(MachineInput& machine, int window_x, int window_y, PointerPlay::Step step);
  void toggle_fullscreen();
  // Applies the events waiting, up to and including the first key or button change, so
  // that a press and its release never reach the machine between two of the program's
  // polls; true when any input arrived.
  bool pump(MachineInput& machine);
  // Shows the screen if its look changed and the frame rate allows (or, when `pausing`,
  // at once); returns the time at which a frame is due that the frame rate held back, or
  // +infinity.
  double present_if_due(MachineInput& machine, double now_s, bool pausing);
  void present_picture();
  PictureLayout layout() const;
  // The signals noted since the last wait: ends play, or starts typing F3.
  void handle_signals(MachineInput& machine, double now_s);
  // Ends play when the display has gone away.
  void end_if_display_lost() const;
  // Applies the end key's change due now, if any; true when there was one.
  bool type_end_keys(MachineInput& machine, double now_s);
  // Queues the key changes MIDI input asks for (none while ending).
  void take_midi();
  // Forgets the keys MIDI and the drawn keyboard hold (the machine's keys are released by the
  // caller).
  void drop_midi_keys();

  SDL_Window* window_;
  DisplayLoss display_loss_;
  FullScreenToggle full_screen_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;           // the picture, 640x400
  SDL_Texture* scaled_ = nullptr;  // the picture at the layout's whole scale
  int scaled_scale_ = 0;
  ShownPicture picture_;
  std::chrono::steady_clock::time_point start_;
  bool closed_ = false;
  std::function<void(const TextScreen&)> frame_listener_;

  double last_pump_s_ = -1.0;
  bool system_cursor_shown_ = false;
  std::optional<DriverUnits> mouse_units_;  // where the machine's mouse was last put
  PlayEnding ending_;
  MidiSession* midi_ = nullptr;
  std::uint32_t midi_event_type_ = 0;
  std::vector<KeyChange> midi_keys_;
  // Key changes waiting for their poll point: MIDI input's and the drawn keyboard's. The
  // machine's typematic repeats them.
  MidiKeyFeed feed_{MidiKeyFeed::Repeats::kByMachine};
  static constexpr int kMousePointer = 0;
  PointerPlay pointer_play_;
};

}  // namespace kavra::window
