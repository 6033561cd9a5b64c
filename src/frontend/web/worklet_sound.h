#pragma once

#include <optional>
#include <string>

#include "frontend/live_run.h"
#include "frontend/web/web_host.h"
#include "platform/speaker.h"
#include "platform/speaker_fan_out.h"

namespace kavra::web {

// The page's sound behind the live run's interface: the speaker's changes go to the audio
// worklet (page/worklet.js), which renders them with the organ's own voice on the audio
// context's clock; the host runs the speaker on that clock. The page's MIDI is Web MIDI's
// ports (web_midi.h), which WebDevices hangs on the machine and the page's MIDI controls
// choose; open_midi refuses the MIDI options of the other front-ends, which name ports a
// page has not got.
class WorkletSound : public LiveSound, private SpeakerListener {
 public:
  // `host` must outlive this.
  explicit WorkletSound(WebHost& host) : host_(host) {}

  bool open_midi(const MidiOptions& options, std::string& error) override;
  void start(Speaker& speaker, SpeakerFanOut& listeners, bool sound, SampleSink* tap) override;
  std::optional<std::string> mute_reason() const override;
  // Stops the speaker with its ramp and tells the worklet.
  std::string leave() override;

 private:
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

  WebHost& host_;
  Speaker* speaker_ = nullptr;
  std::optional<SpeakerListening> listening_;
  bool sound_ = true;
};

}  // namespace kavra::web
