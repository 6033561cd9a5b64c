// Key-to-sound latency of the window front-end, measured in-process on the real code path:
// a key event handed to SDL's event queue (as the X11 driver hands it a key from the
// desktop), taken by the window host from its event wait, played by the program on the
// emulated PC, rendered by the speaker in the sound card's callback (SDL's disk
// driver, so no sound card is needed). The window is on a private X server (Xvfb).
//
//   window_latency_bench FRAMES [NOTES]
//
// For every note the latency is the time from pushing the key event to the callback that
// hands the note's first sample to the device, plus one device buffer of playing. Also
// measured: what the program adds (event pushed to the note queued).
// Prints markdown table rows: figure, measured, goal; or one row saying why it was skipped.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/speaker_outputs.h"
#include "frontend/window/console_fonts.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/window/window_host.h"
#include "latency_timing.h"
#include "platform/machine.h"
#include "program/kavra/kavra.h"
#include "support/x_display.h"

// SDL opens the desktop bus through libdbus, which keeps allocations past its last use
// when no session bus answers; a sanitizer build's leak checker would report them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace {

using kavra::Speaker;
using namespace kavra::bench;  // the shared timing pieces of both latency benchmarks

// Hands a key press or release to SDL's event queue, as the video driver would.
void push_key(Uint32 window_id, SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = window_id;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  if (SDL_PushEvent(&event) != 1) {
    std::fprintf(stderr, "window_latency_bench: SDL_PushEvent: %s\n", SDL_GetError());
  }
}

void tap(Uint32 window_id, SDL_Scancode scancode) {
  push_key(window_id, scancode, true);
  push_key(window_id, scancode, false);
}

struct Results {
  std::vector<double> latency_ms;  // event pushed to the first sample's callback, + buffer
  std::vector<double> program_ms;  // event pushed to the note handed to the note player
  int missed = 0;
  double callback_period_s = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int buffer_frames = argc > 1 ? std::atoi(argv[1]) : 256;
  const int notes = argc > 2 ? std::atoi(argv[2]) : 1000;

  const kavra::testing::XDisplay display;
  if (!display.ok()) {
    std::fprintf(stderr, "window_latency_bench: %s\n", display.problem().c_str());
    std::printf("| key-to-sound latency, window, %d frames | skipped: no Xvfb | |\n",
                buffer_frames);
    return 0;
  }
  setenv("DISPLAY", display.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);

  std::string error;
  const std::vector<kavra::PsfFont> fonts =
      kavra::window::load_console_fonts(kavra::window::default_console_font_directories(), error);
  const kavra::Cp437Glyphs glyphs = kavra::Cp437Glyphs::from_fonts(fonts);
  std::unique_ptr<kavra::window::WindowHost> host = kavra::window::WindowHost::open(glyphs, error);
  if (host == nullptr) {
    std::fprintf(stderr, "window_latency_bench: %s\n", error.c_str());
    return 1;
  }
  const Uint32 window_id = SDL_GetWindowID(host->window());
  SDL_RendererInfo renderer_info{};
  if (SDL_GetRendererInfo(SDL_GetRenderer(host->window()), &renderer_info) == 0) {
    std::fprintf(stderr, "window_latency_bench: SDL renderer %s\n", renderer_info.name);
  }

  const auto start = SteadyClock::now();
  TimeLog pushed(start);
  TimeLog played(start);
  TimeLog heard(start);

  kavra::MachineOptions options;
  options.mouse_installed = false;
  options.typematic = false;
  kavra::Machine machine(*host, options);
  ToneStarts tone_starts(heard);
  machine.speaker().set_listener(&tone_starts);
  // The speaker's only listener is the bench's own, set above.
  kavra::SpeakerFanOut no_listeners;
  kavra::SoundCardSettings audio;
  audio.buffer_frames = buffer_frames;
  kavra::SpeakerOutputs outputs(machine.speaker(), no_listeners, nullptr, /*sound=*/true, audio,
                                nullptr);
  machine.set_music_listener([&](std::string_view) { played.note(); });

  // The audio device takes exactly the frames asked for (it allows no changes).
  const int device_frames = buffer_frames;
  const double device_s = static_cast<double>(device_frames) / Speaker::kSampleRate_hz;

  Results results;
  std::thread player([&] {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> pause_s(0.012, 0.020);
    sleep_seconds(0.5);
    tap(window_id, SDL_SCANCODE_SPACE);  // past the welcome screen
    sleep_seconds(1.0);
    const std::string_view keys = "zxcvbnmasdfghjqwertyu";
    const auto phase_start = SteadyClock::now();
    const std::uint64_t frames_at_start = machine.speaker().frames_rendered();
    for (int i = 0; i < notes; ++i) {
      const auto key = static_cast<SDL_Scancode>(
          SDL_SCANCODE_A + (keys[static_cast<std::size_t>(i) % keys.size()] - 'a'));
      const std::size_t before_played = played.count();
      const std::size_t before_heard = heard.count();
      pushed.note();
      push_key(window_id, key, true);
      const bool ok = wait_for_count(heard, before_heard + 1, 0.2);
      if (ok && played.count() > before_played) {
        const double sent = pushed.at(pushed.count() - 1);
        results.latency_ms.push_back(1000 * (heard.at(before_heard) - sent + device_s));
        results.program_ms.push_back(1000 * (played.at(before_played) - sent));
      } else {
        ++results.missed;
      }
      push_key(window_id, key, false);
      sleep_seconds(0.002);
      tap(window_id, SDL_SCANCODE_SPACE);  // silence before the next note
      sleep_seconds(pause_s(random));      // lands the next press at a random point of the buffer
    }
    // How often the device really calls back: the stream's pace against the wall clock.
    const auto phase_frames = machine.speaker().frames_rendered() - frames_at_start;
    if (phase_frames > 0) {
      results.callback_period_s =
          seconds_since(phase_start) * device_frames / static_cast<double>(phase_frames);
    }
    sleep_seconds(0.2);
    tap(window_id, SDL_SCANCODE_F3);  // ends play
  });

  kavra::KavraMain(machine);
  player.join();
  outputs.leave();
  host->close();
  machine.speaker().set_listener(nullptr);

  const double buffer_ms = 1000 * device_s;
  const double goal_ms = device_frames >= 256 ? 11 : 6;
  std::printf("| key-to-sound latency, window, %d frames (%.2f ms): median | %.2f ms | |\n",
              device_frames, buffer_ms, percentile(results.latency_ms, 0.5));
  std::printf(
      "| key-to-sound latency, window, %d frames: 99th percentile (%zu notes%s) | %.2f ms "
      "| < %.0f ms |\n",
      device_frames, results.latency_ms.size(),
      results.missed > 0 ? (", " + std::to_string(results.missed) + " missed").c_str() : "",
      percentile(results.latency_ms, 0.99), goal_ms);
  std::printf(
      "| time the window program adds, %d frames: key event to note queued, median / "
      "99th percentile | %.3f / %.3f ms | < 1 ms |\n",
      device_frames, percentile(results.program_ms, 0.5), percentile(results.program_ms, 0.99));
  std::fprintf(stderr, "window_latency_bench: callback period %.2f ms (buffer %.2f ms)\n",
               1000 * results.callback_period_s, buffer_ms);
  std::fprintf(stderr,
               "window_latency_bench: key event to note queued, 90th / 95th / 99th percentile / "
               "largest: %.3f / %.3f / %.3f / %.3f ms\n",
               percentile(results.program_ms, 0.9), percentile(results.program_ms, 0.95),
               percentile(results.program_ms, 0.99), percentile(results.program_ms, 1.0));
  return results.missed > notes / 100 ? 1 : 0;
}
