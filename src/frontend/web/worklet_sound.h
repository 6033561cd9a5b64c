#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontend/live_run.h"
#include "frontend/web/web_host.h"
#include "frontend/web/web_midi.h"
#include "platform/speaker.h"
#include "platform/speaker_fan_out.h"

namespace kavra::web {

// The page's sound behind the live run's interface: the speaker's changes go to the audio
// worklet (page/worklet.js), which renders them with the organ's own voice on the audio
// context's clock; the host runs the speaker on that clock. Its MIDI is the page's Web MIDI
// ports (web_midi.h), opened by open_midi as the other front-ends' LiveSound opens theirs;
// the page's MIDI controls choose the ports. The MIDI options that name an API or ports
// are refused: a page has none of those.
class WorkletSound : public LiveSound, private SpeakerListener {
 public:
  // `host` must outlive this.
  explicit WorkletSound(WebHost& host) : host_(host) {}

  bool open_midi(const MidiOptions& options, std::string& error) override;
  void start(Speaker& speaker, SpeakerFanOut& listeners, bool sound, SampleSink* tap) override;
  std::optional<std::string> mute_reason() const override;
  // Stops the speaker with its ramp, tells the worklet, and ends the MIDI stream.
  std::string leave() override;

  // The page's Web MIDI, once open; nullptr when MIDI was not asked for.
  WebMidi* midi() const { return midi_.get(); }

 private:
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

  WebHost& host_;
  std::unique_ptr<WebMidi> midi_;
  Speaker* speaker_ = nullptr;
  std::optional<SpeakerListening> listening_;
  bool sound_ = true;
};

}  // namespace kavra::web
