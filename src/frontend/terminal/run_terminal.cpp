// The terminal front-end: KAVRA in the terminal it was started from.

#include "frontend/terminal/run_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/sound_chatter.h"
#include "frontend/environment.h"
#include "frontend/live_run.h"
#include "frontend/run.h"
#include "frontend/speaker_outputs.h"
#include "frontend/terminal/character_set.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/keyboard_protocol.h"
#include "frontend/terminal/live_transcript.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_colours.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/terminal_layout.h"
#include "frontend/terminal/tty.h"
#include "platform/machine.h"
#include "platform/message.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/output_file.h"

namespace kavra {
namespace terminal {
namespace {

// The terminal's devices around the live run: the terminal itself, its input decoder,
// renderer and host, and the live transcript KAVRA_TRANSCRIPT asks for.
class TerminalDevices : public LiveDevices {
 public:
  TerminalDevices(const RunOptions& options, LayoutTable layout, ColourMode colours,
                  const DeviceSound& sound)
      : options_(options),
        sound_(sound),
        codeset_(codeset_of_environment_locale()),
        characters_(character_set_of_codeset(codeset_)),
        tty_(STDIN_FILENO, STDOUT_FILENO),
        ctrl_keys_(CtrlKeys::of(layout)),
        decoder_(std::move(layout)),
        renderer_(colours, characters_),
        host_(tty_, decoder_, renderer_, clock_, settings(options, ctrl_keys_)) {}

  // MIDI is open by now: its input plays keys at the host's poll point.
  bool open(std::string& error) override {
    host_.set_midi(sound_.midi());
    if (!options_.transcript_path.empty()) {
      transcript_ = std::make_unique<LiveTranscript>(options_.transcript_path, clock_);
      if (!transcript_->is_open()) {
        error = cannot_write(options_.transcript_path, errno);
        return false;
      }
    }
    return true;
  }
  Host& host() override { return host_; }
  std::vector<OutputFiles::Named> files_in_use() const override {
    return {{"the terminal kavra plays in", "", false, STDOUT_FILENO},
            {"the file KAVRA_TRANSCRIPT names", options_.transcript_path}};
  }
  // A held key repeats as the user's own keyboard repeats it (see TerminalHost).
  bool machine_repeats_keys() const override { return false; }
  void listen(Machine& machine, SpeakerFanOut& listeners) override {
    if (!transcript_) return;
    listeners.add(transcript_.get());
    machine.set_music_listener([this](std::string_view music) { transcript_->music(music); });
  }
  bool enter(std::string& error) override {
    if (!tty_.enter(options_.mouse, error)) return false;
    std::vector<InputEvent> early;
    host_.set_tier(settle_key_tier(tty_, decoder_, clock_, early));
    host_.update_size();
    host_.take_events(early, clock_.now_s());
    return true;
  }
  // The organ's screens stay as they are: the terminal's title says the organ is mute.
  void show_mute_reason(std::string_view mute_reason) override {
    tty_.set_title(title_with_mute_reason(mute_reason, characters_ != CharacterSet::kUtf8));
  }
  void program_returned(Machine& machine) override {
    if (transcript_) transcript_->screen(machine.screen());
    host_.present_now(machine.input());
  }
  // The terminal is the shell's again while the sound plays out.
  void leave_before_sound() override { tty_.leave(); }
  void report(bool ended_from_outside) override {
    if (transcript_ && !ended_from_outside) transcript_->exit();
    if (characters_ != CharacterSet::kUtf8) {
      print_message(stderr, narrow_character_set_note(codeset_));
    }
  }

 private:
  static TerminalHost::Settings settings(const RunOptions& options, const CtrlKeys& ctrl_keys) {
    TerminalHost::Settings settings;
    settings.mouse = options.mouse;
    settings.timing = ReleaseInference::timing_from(options.first_release_ms);
    settings.ctrl_keys = ctrl_keys;
    return settings;
  }

  const RunOptions& options_;
  const DeviceSound& sound_;
  const std::string codeset_;
  const CharacterSet characters_;
  RunClock clock_;
  Tty tty_;
  CtrlKeys ctrl_keys_;  // taken from the layout before the decoder takes it over
  InputDecoder decoder_;
  Renderer renderer_;
  TerminalHost host_;
  std::unique_ptr<LiveTranscript> transcript_;
};

}  // namespace

int run_on_this_terminal(const RunOptions& options, const Program& program) {
  // A terminal that cannot show the organ is told so before anything is opened or changed.
  const ColourChoice colours = colour_mode_of_environment();
  if (!colours.mode) {
    print_message(stderr, colours.refusal);
    return 2;
  }
  std::string layout_error;
  std::optional<TerminalLayout> layout = resolve_terminal_layout(
      layout_settings_from_system(options.layout, options.kavra_layout), layout_error);
  if (!layout) {
    print_message(stderr, layout_error + " (kavra --help tells of layouts)");
    return 2;
  }
  DeviceSound sound(options.sound_card);
  TerminalDevices devices(options, std::move(layout->table), *colours.mode, sound);
  return run_live(options, devices, sound, program);
}

}  // namespace terminal

int run_terminal(const RunOptions& options) {
  return terminal::run_on_this_terminal(options, KavraMain);
}

}  // namespace kavra
