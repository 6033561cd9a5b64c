#include "frontend/web/web_midi.h"

#include <emscripten.h>

#include "frontend/web/web_host.h"
#include "midi/midi_options.h"

namespace kavra::web {
namespace {

// emscripten's EM_JS macros name the functions they define in their own way.
// NOLINTBEGIN(readability-identifier-naming)
EM_JS(void, page_midi_out, (int status, int first, int second, double context_frame), {
  Module.kavraExtras.midiOut([ status, first, second ], context_frame);
});
// NOLINTEND(readability-identifier-naming)

MidiOutSettings midi_out_settings() {
  const MidiOptions defaults;
  return {defaults.channel - 1, defaults.velocity};
}

}  // namespace

WebMidi::WebMidi(const WebHost& host)
    : host_(host),
      speaker_to_midi_(*this, midi_out_settings()),
      keyboard_(midi_out_settings().channel) {}

void WebMidi::send(const MidiMessage& message, std::uint64_t frame) {
  page_midi_out(message.bytes[0], message.bytes[1], message.bytes[2],
                static_cast<double>(host_.context_frame(frame)));
}

void WebMidi::let_go() {
  std::vector<KeyChange> forgotten;  // the host lets go of the machine's keys
  keyboard_.release_all(forgotten);
}

}  // namespace kavra::web
