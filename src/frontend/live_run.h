#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/run.h"
#include "midi/midi_options.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/sample_sink.h"
#include "platform/speaker.h"
#include "platform/speaker_fan_out.h"
#include "take/output_files.h"

namespace kavra {

// The speaker's outputs of a live run: MIDI, and the sound card or the clock that runs the
// speaker without one. The Linux front-ends' are DeviceSound (speaker_outputs.h);
// behind this interface the live-run sequence links no sound or MIDI library.
class LiveSound {
 public:
  virtual ~LiveSound() = default;
  // Opens MIDI as asked, before anything is shown: false with `error` (one line, without
  // "kavra: ") when it cannot.
  virtual bool open_midi(const MidiOptions& options, std::string& error) = 0;
  // Adds MIDI's listener to `listeners` (which holds the other listeners already), hangs
  // `listeners` on `speaker`, and starts the sound card (`sound`) or a clock; `tap`, when there is
  // one, hears every sample the speaker renders. All must outlive this.
  virtual void start(Speaker& speaker, SpeakerFanOut& listeners, bool sound, SampleSink* tap) = 0;
  // Why the organ is mute when a sound card was asked for and does not play; else nothing.
  virtual std::optional<std::string> mute_reason() const = 0;
  // Silences the speaker and plays the card out, stops the clock, ends the MIDI stream;
  // returns the end-of-run line about the sound, or "".
  virtual std::string leave() = 0;
};

// A live front-end's own devices around the shared sequence: its host, how they are
// opened, entered and left, and how it shows that the sound is off.
class LiveDevices {
 public:
  virtual ~LiveDevices() = default;
  // Opens what is shown (a window), once MIDI is open: false with `error` (one whole line)
  // when it cannot; the run then ends with status 2.
  virtual bool open(std::string& error) = 0;
  // The host the machine runs on; its clock times the take.
  virtual Host& host() = 0;
  // Whether the emulated keyboard repeats held keys itself (its typematic on) or the
  // devices' own repeats stand in for it.
  virtual bool machine_repeats_keys() const = 0;
  // The files the devices write to, that no take file may name (the terminal, say).
  virtual std::vector<OutputFiles::Named> files_in_use() const { return {}; }
  // Whether the machine's idle waits go on past the ticks a waiting program cannot see
  // (MachineOptions::sleep_through_unwatched_ticks).
  virtual bool sleep_through_unwatched_ticks() const { return false; }
  // Hangs the devices' own listeners on the machine and its speaker, before the sound starts.
  virtual void listen(Machine& /*machine*/, SpeakerFanOut& /*listeners*/) {}
  // Enters the devices once the sound has started: false with `error` (one line, without
  // "kavra: ") when it cannot; the run then ends with status 1.
  virtual bool enter(std::string& error) = 0;
  // Shows that the organ is mute, and why, leaving its screens as they are.
  virtual void show_mute_reason(std::string_view mute_reason) = 0;
  // The program returned: the last screen is shown.
  virtual void program_returned(Machine& machine) = 0;
  // Leaving play, however it ends: before the sound is left (the terminal given back)...
  virtual void leave_before_sound() {}
  // ...and after it (the window closed).
  virtual void leave_after_sound() {}
  // After play, the end's message and the sound's line told: the devices' own lines.
  virtual void report(bool ended_from_outside) { (void)ended_from_outside; }
};

// The one live-run sequence of the real-time front-ends: SIGINT, SIGTERM and SIGHUP held
// (EndingSignals, whose notes the host takes) from its start to its end, and told that play
// is being left as the devices and the sound are left; MIDI opened, the devices opened,
// the take's files made (before anything changes on screen), the machine built, the take
// and the devices' listeners hung on its speaker, the sound started, the devices entered,
// the mute shown; the program run until it returns or EndOfPlay unwinds it; the devices
// and the sound left in their order (see LiveDevices); then on standard error the end's
// sound's line, the end's message, the devices' lines and the take's problems; and an end by a
// signal ends the process by it. Returns the exit status.
int run_live(const RunOptions& options, LiveDevices& devices, LiveSound& sound,
             const Program& program);

// Tells on standard error of each take file not written whole; returns `status`, or 1
// in place of 0 when there was one. Shared with the headless run.
int status_after_take(const std::vector<std::string>& problems, int status);

}  // namespace kavra
