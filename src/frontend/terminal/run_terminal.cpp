// The terminal front-end: KAVRA in the terminal it was started from.

#include "frontend/terminal/run_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/audio_output.h"
#include "frontend/attach_take.h"
#include "frontend/environment.h"
#include "frontend/run.h"
#include "frontend/sound_chatter.h"
#include "frontend/speaker_outputs.h"
#include "frontend/terminal/character_set.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/keyboard_protocol.h"
#include "frontend/terminal/live_transcript.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/terminal_layout.h"
#include "frontend/terminal/tty.h"
#include "midi/midi_session.h"
#include "platform/clock.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/message.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/live_take.h"

namespace kavra {
namespace {

// Truecolour where the terminal says it has it (COLORTERM, or a "-direct" terminal type),
// else the 256-colour palette that every current terminal has.
terminal::ColourMode colour_mode_from_environment() {
  const auto colour_term = environment_value("COLORTERM");
  if (colour_term && (*colour_term == "truecolor" || *colour_term == "24bit")) {
    return terminal::ColourMode::kTrueColour;
  }
  const auto term = environment_value("TERM");
  if (term && term->ends_with("-direct")) return terminal::ColourMode::kTrueColour;
  return terminal::ColourMode::k256;
}

void finish_midi_on_ending_signal(void* session) {
  static_cast<MidiSession*>(session)->finish_from_signal_handler();
}

// Leaving play, however it ends (the program returned, or EndOfPlay unwound it): the
// terminal is restored first; then the speaker's outputs are left (the sound silenced and
// played out, the clock stopped, the MIDI stream ended), and the line they have to tell
// kept for after the run.
class LeavingPlay {
 public:
  LeavingPlay(terminal::Tty& tty, SpeakerOutputs& outputs, std::string& sound_note)
      : tty_(tty), outputs_(outputs), sound_note_(sound_note) {}
  ~LeavingPlay() {
    tty_.leave();
    sound_note_ = outputs_.leave();
    tty_.set_ending_hook(nullptr, nullptr);
  }
  LeavingPlay(const LeavingPlay&) = delete;
  LeavingPlay& operator=(const LeavingPlay&) = delete;

 private:
  terminal::Tty& tty_;
  SpeakerOutputs& outputs_;
  std::string& sound_note_;
};

}  // namespace

namespace terminal {

int run_on_this_terminal(const RunOptions& options, const Program& program) {
  std::string layout_error;
  std::optional<TerminalLayout> layout = resolve_terminal_layout(
      layout_settings_from_system(options.layout, options.kavra_layout), layout_error);
  if (!layout) {
    print_message(stderr, layout_error + " (kavra --help tells of layouts)");
    return 2;
  }
  std::unique_ptr<MidiSession> midi;
  if (!open_midi_as_asked(options.midi, midi)) return 2;
  MachineOptions machine_options;
  machine_options.mouse_installed = options.mouse;
  machine_options.start_seconds_since_midnight = local_seconds_since_midnight();
  machine_options.idle_wait = options.idle_wait;
  // A held key repeats as the user's own keyboard repeats it (see TerminalHost).
  machine_options.typematic = false;
  TerminalHost::Settings settings;
  settings.mouse = options.mouse;
  settings.timing = ReleaseInference::timing_from(options.release_ms);
  settings.midi = midi.get();
  settings.ctrl_keys = CtrlKeys::of(layout->table);
  const std::string codeset = codeset_of_environment_locale();
  const CharacterSet characters = character_set_of_codeset(codeset);
  RunClock clock;

  // The take's files are made before the terminal changes, so a refusal is read on the
  // shell's screen.
  std::string take_error;
  const std::unique_ptr<LiveTake> take = LiveTake::open(
      {options.record_path, options.wav_path, options.midi_path, options.force},
      {machine_options.start_seconds_since_midnight, /*keyboard_repeats_itself=*/false},
      [&clock](std::uint64_t) { return clock.now_s(); }, take_error);
  if (!take_error.empty()) {
    print_message(stderr, take_error);
    return 2;
  }
  std::unique_ptr<LiveTranscript> transcript;
  if (!options.transcript_path.empty()) {
    transcript = std::make_unique<LiveTranscript>(options.transcript_path, clock);
  }

  std::optional<EndOfPlay> ended;
  std::string sound_note;
  double end_s = 0;
  {
    Tty tty(STDIN_FILENO, STDOUT_FILENO);  // restored when this scope is left
    InputDecoder decoder(std::move(layout->table));
    Renderer renderer(colour_mode_from_environment(), characters);
    TerminalHost host(tty, decoder, renderer, clock, settings);
    Machine machine(host, machine_options);

    SpeakerFanOut speaker;
    // The take first: its MIDI file is stamped before the transcript writes its line, so
    // the two tell each change at the same moment.
    if (take) attach_take(*take, machine, speaker);
    if (transcript) {
      speaker.add(transcript.get());
      machine.set_music_listener(
          [&transcript](std::string_view music) { transcript->music(music); });
    }
    // The sound card opens before the terminal changes.
    SpeakerOutputs outputs(machine.tones(), speaker, midi.get(), options.sound, options.audio,
                           take ? take->sample_tap() : nullptr);
    if (take) take->start_writing();
    if (midi) tty.set_ending_hook(&finish_midi_on_ending_signal, midi.get());
    const LeavingPlay leaving(tty, outputs, sound_note);

    std::string error;
    if (!tty.enter(options.mouse, error)) {
      print_message(stderr, error);
      if (take) take->discard();
      return 1;
    }
    // The organ's screens stay as they are: the terminal's title says the organ is mute.
    if (const AudioOutput* audio = outputs.audio(); audio != nullptr && !audio->playing()) {
      tty.set_title(no_sound_title(audio->problem(), characters != CharacterSet::kUtf8));
    }
    std::vector<InputEvent> early;
    host.set_tier(settle_key_tier(tty, decoder, clock, early));
    host.update_size();
    host.take_events(early, clock.now_s());

    try {
      program(machine);
      end_s = clock.now_s();
      if (transcript) transcript->screen(machine.screen());
      host.present_now(machine.input());
    } catch (const EndOfPlay& end) {
      ended = end;  // the scope's objects restore the devices on the way out of it
      end_s = clock.now_s();
    }
  }
  if (transcript && !ended) transcript->exit();
  if (ended && !ended->message.empty()) print_end_message(stderr, *ended);
  if (!sound_note.empty()) print_message(stderr, sound_note);
  if (characters != CharacterSet::kUtf8) {
    print_message(stderr, narrow_character_set_note(codeset));
  }
  int status = ended ? ended->status : 0;
  if (take) {
    const std::vector<std::string> problems = take->finish(end_s);
    for (const std::string& problem : problems) print_message(stderr, problem);
    if (!problems.empty() && status == 0) status = 1;
  }
  if (ended && ended->signal_number != 0) {
    // Ended by a signal: end by it, now that everything is restored, so the shell knows.
    std::fflush(stderr);
    ::signal(ended->signal_number, SIG_DFL);
    ::raise(ended->signal_number);
  }
  return status;
}

}  // namespace terminal

int run_terminal(const RunOptions& options) {
  return terminal::run_on_this_terminal(options, KavraMain);
}

}  // namespace kavra
