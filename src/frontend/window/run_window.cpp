// The window front-end: KAVRA in an SDL2 window of its own.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/environment.h"
#include "frontend/run.h"
#include "frontend/window/console_fonts.h"
#include "frontend/window/cp437_glyphs.h"
#include "frontend/window/window_host.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/live_take.h"

namespace kavra {
namespace {

// SDL picks its video driver from the environment; without SDL_VIDEODRIVER a window
// needs an X11 or Wayland display.
bool display_named() {
  return EnvironmentNamesSomething("SDL_VIDEODRIVER") || EnvironmentNamesSomething("DISPLAY") ||
         EnvironmentNamesSomething("WAYLAND_DISPLAY");
}

}  // namespace

bool WindowDisplayAvailable() {
  if (!display_named()) return false;
  std::string error;
  if (!StartVideoOnADisplay(error)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int RunWindow(const RunOptions& options) {
  if (!display_named()) {
    std::fprintf(stderr,
                 "kavra: no display for a window (DISPLAY is not set); run kavra in a terminal"
                 " or use --script FILE\n");
    return 2;
  }
  std::string error;
  const std::vector<PsfFont> fonts = LoadConsoleFonts(DefaultConsoleFontDirectories(), error);
  if (fonts.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const Cp437Glyphs glyphs = Cp437Glyphs::from_fonts(fonts);

  std::unique_ptr<WindowHost> host = WindowHost::open(glyphs, error);
  if (host == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  MachineOptions machine_options{options.mouse, local_seconds_since_midnight()};
  machine_options.idle_wait = IdleWaitFromEnvironment();
  WindowHost& window = *host;
  const std::unique_ptr<LiveTake> take = LiveTake::open(
      {options.record_path, options.wav_path, options.midi_path, options.force},
      {machine_options.start_seconds_since_midnight, /*keyboard_repeats_itself=*/true},
      [&window](std::uint64_t) { return window.now_s(); }, error);
  if (!error.empty()) {
    std::fprintf(stderr, "kavra: %s\n", error.c_str());
    return 2;
  }
  Machine machine(*host, machine_options);
  SpeakerFanOut speaker;
  // Finishes the take's files as the program ends at `end_s`; false when one is not whole.
  auto finish_take = [&take](double end_s) {
    bool whole = true;
    for (const std::string& problem : take->finish(end_s)) {
      std::fprintf(stderr, "kavra: %s\n", problem.c_str());
      whole = false;
    }
    return whole;
  };
  if (take) {
    speaker.add(take->speaker_listener());
    if (!speaker.empty()) machine.tones().set_listener(&speaker);
    if (TakeRecorder* recorder = take->recorder()) {
      machine.input().set_listener(
          [recorder](const MachineInputEvent& input) { recorder->input_applied(input); });
    }
    host->set_before_exit([&finish_take, &window] { finish_take(window.now_s()); });
  }
  host->start_sound(machine.tones(), take ? take->sample_tap() : nullptr);
  if (take) take->start_writing();
  KavraMain(machine);
  host->present_now(machine.input());
  const double end_s = host->now_s();
  host->close();
  machine.tones().set_listener(nullptr);
  machine.input().set_listener({});
  if (take && !finish_take(end_s)) return 1;
  return 0;
}

}  // namespace kavra
