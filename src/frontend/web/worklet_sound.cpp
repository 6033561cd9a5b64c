#include "frontend/web/worklet_sound.h"

#include <emscripten.h>

namespace kavra::web {
namespace {

// emscripten's EM_JS macros name the functions they define in their own way.
// NOLINTBEGIN(readability-identifier-naming)
EM_JS(void, page_speaker, (double context_frame, int divisor),
      { Module.kavraPage.speaker(context_frame, divisor); });
EM_JS(int, page_has_audio, (), { return Module.kavraPage.hasAudio() ? 1 : 0; });
// NOLINTEND(readability-identifier-naming)

}  // namespace

bool WorkletSound::open_midi(const MidiOptions& options, std::string& error) {
  if (!options.enabled) return true;
  if (!options.api.empty() || !options.connect.empty()) {
    error = "the web page's MIDI ports are chosen on the page";
    return false;
  }
  midi_ = std::make_unique<WebMidi>(host_, options);
  return true;
}

void WorkletSound::start(Speaker& speaker, SpeakerFanOut& listeners, bool sound,
                         SampleSink* /*tap*/) {
  speaker_ = &speaker;
  sound_ = sound;
  if (midi_ != nullptr) listeners.add(&midi_->speaker_listener());
  if (sound_) listeners.add(this);
  listening_.emplace(speaker, listeners);
}

std::optional<std::string> WorkletSound::mute_reason() const {
  if (!sound_ || page_has_audio() != 0) return std::nullopt;
  return "this browser has no Web Audio";
}

std::string WorkletSound::leave() {
  if (speaker_ == nullptr) return "";
  speaker_->stop();
  host_.advance_sound(*speaker_);
  // The stream ends after the last note-off, once the speaker has stopped.
  if (midi_ != nullptr) midi_->finish(speaker_->frames_rendered());
  listening_.reset();
  speaker_ = nullptr;
  return "";
}

void WorkletSound::speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) {
  // The frame on the context's clock, -1 for silence.
  page_speaker(static_cast<double>(host_.context_frame(frame)), divisor ? *divisor : -1);
}

}  // namespace kavra::web
