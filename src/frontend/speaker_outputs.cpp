#include "frontend/speaker_outputs.h"

#include "audio/sound_facts.h"
#include "frontend/ending_signals.h"
#include "audio/sound_chatter.h"

namespace kavra {

SpeakerOutputs::SpeakerOutputs(Speaker& speaker, SpeakerFanOut& listeners, MidiSession* midi,
                               bool sound, const SoundCardSettings& settings, SampleSink* tap)
    : speaker_(speaker), midi_(midi) {
  if (midi_ != nullptr) listeners.add(&midi_->speaker_listener());
  if (!listeners.empty()) listening_.emplace(speaker, listeners);
  if (sound) {
    // What the sound libraries print while the card opens goes to their file, which the
    // end-of-run line names, not onto the shell's screen or across the organ.
    SoundChatterCatcher catcher;
    // Through JACK, the sound's port goes on the MIDI ports' client.
    sound_card_.emplace(speaker_, settings, tap, midi_ != nullptr ? midi_->jack() : nullptr);
    chatter_ = catcher.caught();
    // A card that did not open keeps no clock: the speaker runs as without one, so MIDI
    // and the take still hear every note.
    if (sound_card_->keeps_clock()) return;
  }
  midi_clock_ = midi_ != nullptr && midi_->drive_sample_clock(&speaker_, tap);
  if (!midi_clock_) silent_clock_.emplace(speaker_, tap);
}

SpeakerOutputs::~SpeakerOutputs() {
  leave();
}

std::string SpeakerOutputs::leave() {
  if (left_) return {};
  left_ = true;
  // The speaker stops first, so its ramp is the last thing heard.
  speaker_.stop();
  std::string line;
  if (sound_card_) {
    // Asked at the end, so a device that went away during play is told of too.
    // What the libraries said is kept in their file; the line points there when the card
    // is missing.
    const std::string note = keep_library_lines("opening the sound card", chatter_);
    if (sound_card_->facts().worth_telling()) {
      line = sound_summary(sound_card_->facts_with_server_latency());
      if (!sound_card_->playing()) line = with_library_note(line, note);
    }
    sound_card_->play_out();
    sound_card_.reset();
  }
  silent_clock_.reset();
  if (midi_clock_) midi_->drive_sample_clock(nullptr);
  if (midi_ != nullptr) {
    midi_->finish();
    if (const std::string note = midi_->input_note(); !note.empty()) {
      line += (line.empty() ? "kavra: " : "\nkavra: ") + note;
    }
  }
  listening_.reset();
  return line;
}

namespace {

void finish_midi_from_signal_handler(void* session) {
  static_cast<MidiSession*>(session)->finish_from_signal_handler();
}

}  // namespace

DeviceSound::~DeviceSound() {
  leave();
  EndingSignals::set_at_once_hook(EndingSignals::Hook::kMidi, nullptr, nullptr);
}

bool DeviceSound::open_midi(const MidiOptions& options, std::string& error) {
  if (!options.enabled) return true;
  // ALSA's and JACK's own lines on a missing MIDI system go to the libraries' file.
  SoundChatterCatcher catcher;
  midi_ = MidiSession::open(options, error);
  const std::string note = keep_library_lines("opening MIDI", catcher.caught());
  if (!midi_) {
    error = with_library_note(error, note);
    return false;
  }
  EndingSignals::set_at_once_hook(EndingSignals::Hook::kMidi, &finish_midi_from_signal_handler,
                                  midi_.get());
  return true;
}

void DeviceSound::start(Speaker& speaker, SpeakerFanOut& listeners, bool sound, SampleSink* tap) {
  outputs_.emplace(speaker, listeners, midi_.get(), sound, settings_, tap);
}

std::optional<std::string> DeviceSound::mute_reason() const {
  const SoundCard* card = outputs_ ? outputs_->sound_card() : nullptr;
  if (card == nullptr || card->playing()) return std::nullopt;
  return card->mute_reason();
}

std::string DeviceSound::leave() {
  return outputs_ ? outputs_->leave() : std::string();
}

}  // namespace kavra
