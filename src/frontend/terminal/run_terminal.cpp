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
#include "audio/silent_clock.h"
#include "frontend/environment.h"
#include "frontend/attach_take.h"
#include "frontend/run.h"
#include "frontend/sound_chatter.h"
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

// Leaving play, however it ends (the program returned, or EndOfPlay unwound it): the
// terminal is restored first; the sound card is asked whether it played (a device that
// went away during play is told of too); the speaker stops, so its ramp is the last thing
// heard, and the card plays that out before it closes; the clocks that ran the speaker
// without a card stop; and the MIDI stream ends with the sound.
class LeavingPlay {
 public:
  LeavingPlay(terminal::Tty& tty, ToneGenerator& tones, std::optional<AudioOutput>& audio,
              std::optional<SilentClock>& silent_clock, MidiSession* midi, bool midi_clock,
              std::string& sound_problem)
      : tty_(tty),
        tones_(tones),
        audio_(audio),
        silent_clock_(silent_clock),
        midi_(midi),
        midi_clock_(midi_clock),
        sound_problem_(sound_problem) {}
  ~LeavingPlay() {
    tty_.leave();
    tones_.stop();
    if (audio_) {
      if (audio_->facts().worth_telling()) {
        sound_problem_ = SoundSummary(audio_->facts_with_server_latency());
      }
      audio_->play_out();
    }
    audio_.reset();
    silent_clock_.reset();
    if (midi_clock_) midi_->drive_sample_clock(nullptr);
    if (midi_ != nullptr) midi_->finish();
    tty_.set_ending_hook(nullptr, nullptr);
  }
  LeavingPlay(const LeavingPlay&) = delete;
  LeavingPlay& operator=(const LeavingPlay&) = delete;

 private:
  terminal::Tty& tty_;
  ToneGenerator& tones_;
  std::optional<AudioOutput>& audio_;
  std::optional<SilentClock>& silent_clock_;
  MidiSession* midi_;
  bool midi_clock_;
  std::string& sound_problem_;
};

}  // namespace

namespace terminal {

int RunOnThisTerminal(const RunOptions& options, const Program& program) {
  std::string layout_error;
  std::optional<TerminalLayout> layout =
      ResolveTerminalLayout(LayoutSettingsFromSystem(options.layout), layout_error);
  if (!layout) {
    std::fprintf(stderr, "kavra: %s (kavra --help tells of layouts)\n", layout_error.c_str());
    return 2;
  }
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
  MachineOptions machine_options;
  machine_options.mouse_installed = options.mouse;
  machine_options.start_seconds_since_midnight = local_seconds_since_midnight();
  machine_options.idle_wait = IdleWaitFromEnvironment();
  // A held key repeats as the user's own keyboard repeats it (see TerminalHost).
  machine_options.typematic = false;
  TerminalHost::Settings settings;
  settings.mouse = options.mouse;
  settings.timing = ReleaseInference::timing_from(EnvironmentValue("KAVRA_RELEASE_MS"));
  settings.midi = midi.get();
  settings.ctrl_keys = CtrlKeys::of(layout->table);
  const std::string codeset = CodesetOfEnvironmentLocale();
  const CharacterSet characters = CharacterSetOfCodeset(codeset);
  RunClock clock;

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
  std::unique_ptr<LiveTranscript> transcript;
  if (const auto path = EnvironmentValue("KAVRA_TRANSCRIPT")) {
    transcript = std::make_unique<LiveTranscript>(std::string(*path), clock);
  }

  std::optional<EndOfPlay> ended;
  std::string sound_problem;
  std::string sound_chatter;
  double end_s = 0;
  {
    Tty tty(STDIN_FILENO, STDOUT_FILENO);  // restored when this scope is left
    InputDecoder decoder(std::move(layout->table));
    Renderer renderer(colour_mode_from_environment(), characters);
    TerminalHost host(tty, decoder, renderer, clock, settings);
    Machine machine(host, machine_options);

    SpeakerFanOut speaker;
    if (transcript) {
      speaker.add(transcript.get());
      machine.set_music_listener(
          [&transcript](std::string_view music) { transcript->music(music); });
    }
    if (take) AttachTake(*take, machine, speaker);
    if (midi) speaker.add(&midi->speaker_listener());
    std::optional<SpeakerListening> listening;
    if (!speaker.empty()) listening.emplace(machine.tones(), speaker);

    // The sound card opens before the terminal changes; what its libraries print meanwhile
    // goes into the end-of-run line, not onto the shell's screen or across the organ.
    // Without one (--no-sound), the MIDI system's clock, or else the steady clock, runs
    // the speaker.
    std::optional<AudioOutput> audio;
    std::optional<SilentClock> silent_clock;
    bool midi_clock = false;
    if (options.midi.sound) {
      SoundChatterCatcher catcher;
      audio.emplace(machine.tones(), take ? take->sample_tap() : nullptr);
      sound_chatter = catcher.caught();
    } else {
      midi_clock = midi && midi->drive_sample_clock(&machine.tones());
      if (!midi_clock) silent_clock.emplace(machine.tones());
    }
    if (take) take->start_writing();
    if (midi) tty.set_ending_hook(&finish_midi_on_ending_signal, midi.get());
    const LeavingPlay leaving(tty, machine.tones(), audio, silent_clock, midi.get(), midi_clock,
                              sound_problem);

    std::string error;
    if (!tty.enter(options.mouse, error)) {
      std::fprintf(stderr, "kavra: %s\n", error.c_str());
      return 1;
    }
    // The organ's screens stay as they are: the terminal's title says the organ is mute.
    if (audio && !audio->playing()) {
      tty.set_title(NoSoundTitle(audio->problem(), characters != CharacterSet::kUtf8));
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
  if (ended && !ended->message.empty()) std::fprintf(stderr, "%s\n", ended->message.c_str());
  if (!sound_problem.empty()) {
    std::fprintf(stderr, "%s\n", NoSoundLine(sound_problem, sound_chatter).c_str());
  }
  if (characters != CharacterSet::kUtf8) {
    std::fprintf(stderr, "%s\n", NarrowCharacterSetNote(codeset).c_str());
  }
  int status = ended ? ended->status : 0;
  if (take) {
    const std::vector<std::string> problems = take->finish(end_s);
    for (const std::string& problem : problems)
      std::fprintf(stderr, "kavra: %s\n", problem.c_str());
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

int RunTerminal(const RunOptions& options) {
  return terminal::RunOnThisTerminal(options, KavraMain);
}

}  // namespace kavra
