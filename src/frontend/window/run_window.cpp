// The window front-end: KAVRA in an SDL2 window of its own.

#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/attach_take.h"
#include "frontend/environment.h"
#include "frontend/run.h"
#include "frontend/speaker_outputs.h"
#include "frontend/window/console_fonts.h"
#include "frontend/window/cp437_glyphs.h"
#include "frontend/window/midi_wake.h"
#include "frontend/window/window_host.h"
#include "midi/midi_session.h"
#include "platform/clock.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/message.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/live_take.h"

namespace kavra {
namespace window {
namespace {

// SDL picks its video driver from the environment; without SDL_VIDEODRIVER a window
// needs an X11 or Wayland display.
bool display_named() {
  return environment_names_something("SDL_VIDEODRIVER") || environment_names_something("DISPLAY") ||
         environment_names_something("WAYLAND_DISPLAY");
}

// Leaving play, however it is left: the speaker's outputs are left (the sound silenced and
// played out, the clock stopped, the MIDI stream ended), then the window closes, and the
// line about the sound, if there is one, goes to standard error.
class WindowClosing {
 public:
  WindowClosing(WindowHost& host, SpeakerOutputs& outputs) : host_(host), outputs_(outputs) {}
  ~WindowClosing() {
    const std::string sound_note = outputs_.leave();
    host_.close();
    if (!sound_note.empty()) print_message(stderr, sound_note);
  }
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

 private:
  WindowHost& host_;
  SpeakerOutputs& outputs_;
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
  std::unique_ptr<MidiSession> midi;
  if (!open_midi_as_asked(options.midi, midi)) return 2;

  std::optional<EndOfPlay> ended;
  std::unique_ptr<LiveTake> take;
  double end_s = 0;
  {
    std::unique_ptr<WindowHost> host = WindowHost::open(glyphs, error);
    if (host == nullptr) {
      print_message(stderr, error);
      return 2;
    }
    MachineOptions machine_options{options.mouse, local_seconds_since_midnight()};
    machine_options.idle_wait = options.idle_wait;
    WindowHost& window = *host;
    take = LiveTake::open(
        {options.record_path, options.wav_path, options.midi_path, options.force},
        {machine_options.start_seconds_since_midnight, /*keyboard_repeats_itself=*/true},
        [&window](std::uint64_t) { return window.now_s(); }, error);
    if (!error.empty()) {
      print_message(stderr, error);
      return 2;
    }
    Machine machine(*host, machine_options);
    SpeakerFanOut speaker;
    if (take) attach_take(*take, machine, speaker);
    SpeakerOutputs outputs(machine.tones(), speaker, midi.get(), options.sound, options.audio,
                           take ? take->sample_tap() : nullptr);
    // The picture stays as the program draws it: the title says the organ is mute.
    if (const AudioOutput* audio = outputs.audio(); audio != nullptr && !audio->playing()) {
      host->show_no_sound(audio->problem());
    }
    std::optional<MidiWake> midi_wake;
    if (midi) {
      const std::uint32_t midi_event = SDL_RegisterEvents(1);
      host->set_midi(midi.get(), midi_event);
      midi_wake.emplace(midi->input_ready_fd(), midi_event);
    }
    if (take) take->start_writing();
    // However play ends: the sound stopped with its ramp and played out, the MIDI stream
    // ended, then the window closed, before the machine (and its tone generator) goes.
    const WindowClosing closing(*host, outputs);
    try {
      program(machine);
      host->present_now(machine.input());
    } catch (const EndOfPlay& end) {
      ended = end;
    }
    end_s = host->now_s();
  }
  if (ended && !ended->message.empty()) print_end_message(stderr, *ended);
  int status = ended ? ended->status : 0;
  if (take) {
    for (const std::string& problem : take->finish(end_s)) {
      print_message(stderr, problem);
      if (status == 0) status = 1;
    }
  }
  if (ended && ended->signal_number != 0) {
    // Ended by a signal: end by it, now that everything is closed, so the shell knows.
    std::fflush(stderr);
    ::signal(ended->signal_number, SIG_DFL);
    ::raise(ended->signal_number);
  }
  return status;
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
