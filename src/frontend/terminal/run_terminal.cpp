// The terminal front-end: KAVRA in the terminal it was started from.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_output.h"
#include "audio/silent_clock.h"
#include "frontend/environment.h"
#include "frontend/run.h"
#include "frontend/terminal/character_set.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/keyboard_protocol.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/transcript.h"
#include "frontend/terminal/tty.h"
#include "midi/midi_session.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/live_take.h"

namespace kavra {
namespace {

// Truecolour where the terminal says it has it (COLORTERM, or a "-direct" terminal type),
// else the 256-colour palette that every current terminal has.
terminal::ColourMode colour_mode_from_environment() {
  const auto colour_term = EnvironmentValue("COLORTERM");
  if (colour_term && (*colour_term == "truecolor" || *colour_term == "24bit")) {
    return terminal::ColourMode::kTrueColour;
  }
  const auto term = EnvironmentValue("TERM");
  if (term && term->ends_with("-direct")) return terminal::ColourMode::kTrueColour;
  return terminal::ColourMode::k256;
}

void finish_midi_on_ending_signal(void* session) {
  static_cast<MidiSession*>(session)->finish_from_signal_handler();
}

}  // namespace

int RunTerminal(const RunOptions& options) {
  // The MIDI ports open first, so a missing MIDI system is told on the shell's screen.
  std::unique_ptr<MidiSession> midi;
  if (options.midi.enabled) {
    std::string midi_error;
    midi = MidiSession::open(options.midi, midi_error);
    if (!midi) {
      std::fprintf(stderr, "kavra: %s\n", midi_error.c_str());
      return 2;
    }
  }
  terminal::RunClock clock;
  terminal::Tty tty(STDIN_FILENO, STDOUT_FILENO);
  terminal::InputDecoder decoder;
  const std::string codeset = terminal::CodesetOfEnvironmentLocale();
  const terminal::CharacterSet characters = terminal::CharacterSetOfCodeset(codeset);
  terminal::Renderer renderer(colour_mode_from_environment(), characters);
  terminal::TerminalHost::Settings settings;
  settings.mouse = options.mouse;
  settings.timing = terminal::ReleaseInference::timing_from(EnvironmentValue("KAVRA_RELEASE_MS"));
  settings.midi = midi.get();
  terminal::TerminalHost host(tty, decoder, renderer, clock, settings);

  MachineOptions machine_options;
  machine_options.mouse_installed = options.mouse;
  machine_options.start_seconds_since_midnight = local_seconds_since_midnight();
  machine_options.idle_wait = IdleWaitFromEnvironment();
  // A held key repeats as the user's own keyboard repeats it (see TerminalHost).
  machine_options.typematic = false;
  Machine machine(host, machine_options);

  // The take's files are made before the terminal changes, so a refusal is read on the
  // shell's screen.
  std::string take_error;
  const std::unique_ptr<LiveTake> take = LiveTake::open(
      {options.record_path, options.wav_path, options.midi_path, options.force},
      {machine_options.start_seconds_since_midnight, /*keyboard_repeats_itself=*/false},
      [&clock](std::uint64_t) { return clock.now_s(); }, take_error);
  if (!take_error.empty()) {
    std::fprintf(stderr, "kavra: %s\n", take_error.c_str());
    return 2;
  }

  SpeakerFanOut speaker;
  std::unique_ptr<terminal::Transcript> transcript;
  if (const auto path = EnvironmentValue("KAVRA_TRANSCRIPT")) {
    transcript = std::make_unique<terminal::Transcript>(std::string(*path), clock);
    speaker.add(transcript.get());
    machine.set_music_listener([&transcript](std::string_view music) { transcript->music(music); });
  }
  if (take) {
    speaker.add(take->speaker_listener());
    if (TakeRecorder* recorder = take->recorder()) {
      machine.input().set_listener(
          [recorder](const MachineInputEvent& input) { recorder->input_applied(input); });
    }
  }
  if (midi) speaker.add(&midi->speaker_listener());
  if (!speaker.empty()) machine.tones().set_listener(&speaker);

  std::string sound_problem;
  double end_s = 0;
  {
    // The sound card opens before the terminal changes, so anything its libraries print
    // lands on the shell's screen rather than across the organ. Without one (--no-sound),
    // the MIDI system's clock, or else the steady clock, runs the speaker.
    std::optional<AudioOutput> audio;
    std::optional<SilentClock> silent_clock;
    bool midi_clock = false;
    if (options.midi.sound) {
      audio.emplace(machine.tones(), take ? take->sample_tap() : nullptr);
    } else {
      midi_clock = midi && midi->drive_sample_clock(&machine.tones());
      if (!midi_clock) silent_clock.emplace(machine.tones());
    }
    if (take) take->start_writing();
    if (midi) tty.set_ending_hook(&finish_midi_on_ending_signal, midi.get());

    std::string error;
    if (!tty.enter(options.mouse, error)) {
      std::fprintf(stderr, "kavra: %s\n", error.c_str());
      return 1;
    }
    std::vector<terminal::InputEvent> early;
    host.set_tier(terminal::settle_key_tier(tty, decoder, clock, early));
    host.update_size();
    host.take_events(early, clock.now_s());

    KavraMain(machine);
    end_s = clock.now_s();
    if (transcript) transcript->screen(machine.screen());

    host.present_now(machine.input());
    tty.leave();
    if (audio) {
      // Asked at the end, so a device that went away during play is told of too.
      if (!audio->playing()) sound_problem = audio->problem();
      // The program's last stop is heard whole: closing the device never cuts a wave.
      audio->play_out();
    }
    audio.reset();
    silent_clock.reset();
    if (midi_clock) midi->drive_sample_clock(nullptr);
    // Nothing renders any more: the stream ends with the sound.
    if (midi) midi->finish();
    tty.set_ending_hook(nullptr, nullptr);
  }
  machine.tones().set_listener(nullptr);
  machine.input().set_listener({});
  if (transcript) transcript->exit();
  if (!sound_problem.empty()) std::fprintf(stderr, "kavra: %s\n", sound_problem.c_str());
  if (characters != terminal::CharacterSet::kUtf8) {
    std::fprintf(stderr, "%s\n", terminal::NarrowCharacterSetNote(codeset).c_str());
  }
  if (take) {
    const std::vector<std::string> problems = take->finish(end_s);
    for (const std::string& problem : problems)
      std::fprintf(stderr, "kavra: %s\n", problem.c_str());
    if (!problems.empty()) return 1;
  }
  return 0;
}

}  // namespace kavra
