#include "frontend/web/web_midi.h"

#include <emscripten.h>

#include "frontend/web/web_host.h"

namespace kavra::web {
namespace {

// emscripten's EM_JS macros name the functions they define in their own way.
// NOLINTBEGIN(readability-identifier-naming)
EM_JS(void, page_midi_out, (int status, int first, int second, double context_frame), {
  Module.kavraExtras.midiOut([ status, first, second ], context_frame);
});
// NOLINTEND(readability-identifier-naming)

}  // namespace

WebMidi::WebMidi(const WebHost& host, const MidiOptions& options)
    : host_(host),
      speaker_to_midi_(*this, MidiOutSettings::of(options)),
      keyboard_(speaker_to_midi_.settings().channel) {}

void WebMidi::send(const MidiMessage& message, std::uint64_t frame) {
  page_midi_out(message.bytes[0], message.bytes[1], message.bytes[2],
                static_cast<double>(host_.context_frame(frame)));
}

void WebMidi::release_all() {
  std::vector<KeyChange> forgotten;  // the host releases the machine's keys
  keyboard_.release_all(forgotten);
}

}  // namespace kavra::web
