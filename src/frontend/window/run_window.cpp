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
#include "program/kavra/kavra.h"
#include "platform/clock.h"
#include "platform/machine.h"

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
  Machine machine(*host, machine_options);
  host->start_sound(machine.tones());
  KavraMain(machine);
  host->close();
  return 0;
}

}  // namespace kavra
