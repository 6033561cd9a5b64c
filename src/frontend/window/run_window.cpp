// The window front-end: KAVRA in an SDL2 window of its own.

#include "frontend/window/run_window.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/environment.h"
#include "frontend/live_run.h"
#include "frontend/run.h"
#include "frontend/speaker_outputs.h"
#include "frontend/window/console_fonts.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/window/midi_wake.h"
#include "frontend/window/window_host.h"
#include "midi/midi_session.h"
#include "platform/machine.h"
#include "platform/message.h"
#include "program/kavra/kavra.h"

namespace kavra {
namespace window {
namespace {

// SDL picks its video driver from the environment; without SDL_VIDEODRIVER a window
// needs an X11 or Wayland display.
bool display_named() {
  return environment_names_something("SDL_VIDEODRIVER") || environment_names_something("DISPLAY") ||
         environment_names_something("WAYLAND_DISPLAY");
}

// The window's devices around the live run: the window and its host, and the thread that
// wakes the host when MIDI input comes.
class WindowDevices : public LiveDevices {
 public:
  WindowDevices(const Cp437Glyphs& glyphs, const DeviceSound& sound)
      : glyphs_(glyphs), sound_(sound) {}

  bool open(std::string& error) override {
    host_ = WindowHost::open(glyphs_, error);
    return host_ != nullptr;
  }
  Host& host() override { return *host_; }
  bool machine_repeats_keys() const override { return true; }
  bool enter(std::string&) override {
    if (MidiSession* midi = sound_.midi()) {
      const std::uint32_t midi_event = SDL_RegisterEvents(1);
      host_->set_midi(midi, midi_event);
      midi_wake_.emplace(midi->input_ready_fd(), midi_event);
    }
    return true;
  }
  // The picture stays as the program draws it: the title says the organ is mute.
  void show_mute_reason(std::string_view mute_reason) override {
    host_->show_mute_reason(mute_reason);
  }
  void program_returned(Machine& machine) override { host_->present_now(machine.input()); }
  // The window closes once the sound has played out and the MIDI stream has ended.
  void leave_after_sound() override {
    midi_wake_.reset();
    host_->close();
  }

 private:
  const Cp437Glyphs& glyphs_;
  const DeviceSound& sound_;
  std::unique_ptr<WindowHost> host_;
  std::optional<MidiWake> midi_wake_;
};

}  // namespace

int run_window_program(const RunOptions& options, const Program& program) {
  if (!display_named()) {
    print_message(stderr,
                  "no display for a window (DISPLAY is not set); run kavra in a terminal"
                  " or use --script FILE");
    return 2;
  }
  std::string error;
  const std::vector<PsfFont> fonts = load_console_fonts(default_console_font_directories(), error);
  if (fonts.empty()) {
    print_message(stderr, error);
    return 2;
  }
  const Cp437Glyphs glyphs = Cp437Glyphs::from_fonts(fonts);
  // The MIDI ports open before the window, so a missing MIDI system is one line and no window.
  DeviceSound sound(options.sound_card);
  WindowDevices devices(glyphs, sound);
  return run_live(options, devices, sound, program);
}

}  // namespace window

bool window_display_available() {
  if (!window::display_named()) return false;
  std::string error;
  if (!window::start_video_on_a_display(error)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int run_window(const RunOptions& options) {
  return window::run_window_program(options, KavraMain);
}

}  // namespace kavra
