#include "frontend/live_run.h"

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "frontend/attach_take.h"
#include "frontend/ending_signals.h"
#include "frontend/pause_point_host.h"
#include "platform/clock.h"
#include "platform/end_of_play.h"
#include "platform/message.h"
#include "take/live_take.h"

namespace kavra {
namespace {

// Leaving play, however it ends (the program returned, or EndOfPlay unwound it): the
// signals told that play is being left (a second SIGTERM or SIGHUP now waits for the way
// out, see EndingSignals), the devices' first part, then the sound (silenced and played out, the
// clock stopped, the MIDI stream ended), its line kept for after the run, then the devices' last
// part. All before the machine, and its speaker, goes.
class LeavingPlay {
 public:
  LeavingPlay(LiveDevices& devices, LiveSound& sound, std::string& sound_line)
      : devices_(devices), sound_(sound), sound_line_(sound_line) {}
  ~LeavingPlay() {
    EndingSignals::leaving();
    devices_.leave_before_sound();
    sound_line_ = sound_.leave();
    devices_.leave_after_sound();
  }
  LeavingPlay(const LeavingPlay&) = delete;
  LeavingPlay& operator=(const LeavingPlay&) = delete;

 private:
  LiveDevices& devices_;
  LiveSound& sound_;
  std::string& sound_line_;
};

// Ends the process by `signal_number` once everything is restored, so the shell knows.
int end_by_signal(int signal_number) {
  std::fflush(stderr);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  return 128 + signal_number;
}

}  // namespace

int status_after_take(const std::vector<std::string>& problems, int status) {
  for (const std::string& problem : problems) print_message(stderr, problem);
  return problems.empty() || status != 0 ? status : 1;
}

int run_live(const RunOptions& options, LiveDevices& devices, LiveSound& sound,
             const Program& program) {
  // The run takes SIGINT, SIGTERM and SIGHUP from its start to its end; its host takes the
  // notes at its poll points.
  const EndingSignals signals;
  std::string error;
  // MIDI opens first, so a missing MIDI system is one line on the shell's screen.
  if (!sound.open_midi(options.midi, error)) {
    print_message(stderr, error);
    return 2;
  }
  if (!devices.open(error)) {
    print_message(stderr, error);
    return 2;
  }
  Host& host = devices.host();
  MachineOptions machine_options;
  machine_options.mouse_installed = options.mouse;
  machine_options.start_seconds_since_midnight = local_seconds_since_midnight();
  machine_options.idle_wait = options.idle_wait;
  machine_options.typematic = devices.machine_repeats_keys();
  machine_options.sleep_through_unwatched_ticks = devices.sleep_through_unwatched_ticks();

  // The take's files are made before the devices are entered, so a refusal is read on the
  // shell's screen.
  const std::unique_ptr<LiveTake> take = LiveTake::open(
      {options.record_path, options.wav_path, options.midi_path, options.force,
       devices.files_in_use(), [](const std::string& line) { print_message(stderr, line); }},
      {machine_options.start_seconds_since_midnight, devices.machine_repeats_keys()},
      [&host](std::uint64_t) { return host.now_s(); }, error);
  if (!error.empty()) {
    // Ctrl+C (or SIGTERM, SIGHUP) while a pipe waited for its reader: the run ends by it,
    // as it would have from play; the take left no file.
    if (const int signal_number = EndingSignals::take_signal_number(); signal_number != 0) {
      return end_by_signal(signal_number);
    }
    print_message(stderr, error);
    return 2;
  }

  std::optional<EndOfPlay> ended;
  std::string sound_line;
  // When play ended: the program returned or EndOfPlay was caught, before anything is left.
  double end_s = 0;
  {
    PausePointHost paused(host, take ? take->recorder() : nullptr);
    Machine machine(paused, machine_options);
    SpeakerFanOut listeners;
    devices.listen(machine, listeners);
    if (take) attach_take(*take, machine, listeners);
    sound.start(machine.speaker(), listeners, options.sound, take ? take->sample_tap() : nullptr);
    if (take) take->start_writing();
    const LeavingPlay leaving(devices, sound, sound_line);

    if (!devices.enter(error)) {
      print_message(stderr, error);
      if (take) take->discard();
      return 1;
    }
    if (const std::optional<std::string> mute_reason = sound.mute_reason()) {
      devices.show_mute_reason(*mute_reason);
    }
    try {
      program(machine);
      end_s = host.now_s();
      devices.program_returned(machine);
    } catch (const EndOfPlay& end) {
      ended = end;  // the scope's objects restore the devices on the way out of it
      end_s = host.now_s();
    }
  }
  // The end's message comes after the sound's line, so it is the line nearest the prompt.
  if (!sound_line.empty()) print_message(stderr, sound_line);
  if (ended && !ended->message.empty()) print_end_message(stderr, *ended);
  devices.report(ended.has_value());
  int status = ended ? ended->status : 0;
  if (take) status = status_after_take(take->finish(end_s), status);
  if (ended && ended->signal_number != 0) end_by_signal(ended->signal_number);
  return status;
}

}  // namespace kavra
