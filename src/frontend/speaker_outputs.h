#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/silent_clock.h"
#include "audio/sound_card.h"
#include "frontend/live_run.h"
#include "midi/midi_options.h"
#include "midi/midi_session.h"
#include "platform/sample_sink.h"
#include "platform/speaker.h"
#include "platform/speaker_fan_out.h"

namespace kavra {

// Where the speaker's sound goes in a real-time front-end, and the clock that runs it: the
// sound card (its libraries' chatter caught), or without one (--no-sound) the MIDI system's
// clock, or else a silent steady clock; the MIDI session, when there is one, hears the
// speaker. Leaving play, the speaker is silenced with its ramp, which the card plays out
// before it closes; then the clock stops; then the MIDI stream ends with the all-off. All
// of that happens before the machine (and its speaker) goes.
class SpeakerOutputs {
 public:
  // Adds `midi`'s listener to `listeners` (which holds the other listeners already), hangs
  // `listeners` on `speaker` when there are any, and starts the clock. `tap`, when there
  // is one, gets a copy of every buffer the card is fed. With `sound` the card is opened
  // as `settings` ask. All must outlive this.
  SpeakerOutputs(Speaker& speaker, SpeakerFanOut& listeners, MidiSession* midi, bool sound,
                 const SoundCardSettings& settings, SampleSink* tap);
  // Leaves play, if leave() has not.
  ~SpeakerOutputs();
  SpeakerOutputs(const SpeakerOutputs&) = delete;
  SpeakerOutputs& operator=(const SpeakerOutputs&) = delete;

  // The sound card, when one was asked for (it may not be playing); else nullptr.
  const SoundCard* sound_card() const { return sound_card_ ? &*sound_card_ : nullptr; }
  // Silences the speaker, plays the card out and closes it, stops the clock and ends the
  // MIDI stream. Returns the end-of-run line about the sound when there is something to
  // tell (no sound, a device lost, a larger buffer, drop-outs), and a line about MIDI
  // input dropped in a flood, when there was any; else "". Later calls do nothing and
  // return "".
  std::string leave();

 private:
  Speaker& speaker_;
  MidiSession* midi_;
  std::optional<SpeakerListening> listening_;
  std::optional<SoundCard> sound_card_;
  std::string chatter_;  // what the sound libraries said while the card opened
  std::optional<SilentClock> silent_clock_;
  bool midi_clock_ = false;
  bool left_ = false;
};

// The Linux front-ends' LiveSound: the MIDI session --midi asks for and SpeakerOutputs.
// While the session is open, a signal that ends the process at once ends its stream with
// the all-off first (EndingSignals' MIDI hook).
class DeviceSound : public LiveSound {
 public:
  // The sound card, when one is asked for, opens as `settings` ask (which must outlive
  // this).
  explicit DeviceSound(const SoundCardSettings& settings) : settings_(settings) {}
  ~DeviceSound() override;
  DeviceSound(const DeviceSound&) = delete;
  DeviceSound& operator=(const DeviceSound&) = delete;

  bool open_midi(const MidiOptions& options, std::string& error) override;
  void start(Speaker& speaker, SpeakerFanOut& listeners, bool sound, SampleSink* tap) override;
  std::optional<std::string> mute_reason() const override;
  std::string leave() override;

  // The MIDI session, once open; nullptr without --midi.
  MidiSession* midi() const { return midi_.get(); }

 private:
  const SoundCardSettings& settings_;
  std::unique_ptr<MidiSession> midi_;
  std::optional<SpeakerOutputs> outputs_;
};

}  // namespace kavra
