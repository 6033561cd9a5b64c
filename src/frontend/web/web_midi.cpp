#include "frontend/web/web_midi.h"

#include <emscripten.h>

#include "frontend/midi_key_wait.h"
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

void WebMidi::take(const MidiMessage& message) {
  changes_.clear();
  keyboard_.take(message, changes_);
  pending_.insert(pending_.end(), changes_.begin(), changes_.end());
}

bool WebMidi::apply_pending(MachineInput& machine, double now_s) {
  if (midi_key_change_waits(machine)) return false;
  if (pending_.empty()) {
    const std::uint8_t repeat = repeat_.take_due(now_s);
    if (repeat == 0 || !machine.key_down(repeat)) return false;
    machine.repeat_key(repeat);
    return true;
  }
  const KeyChange change = pending_.front();
  pending_.pop_front();
  if (change.down) {
    repeat_.pressed(change.make_code, /*by_midi=*/true, now_s);
    machine.press_key(change.make_code);
  } else {
    repeat_.released(change.make_code);
    if (machine.key_down(change.make_code)) machine.release_key(change.make_code);
  }
  return true;
}

void WebMidi::typed_key(std::uint8_t make_code, bool down) {
  if (down) {
    repeat_.pressed(make_code, /*by_midi=*/false, 0);
  } else {
    repeat_.released(make_code);
  }
}

void WebMidi::let_go() {
  pending_.clear();
  repeat_.stop();
  changes_.clear();
  keyboard_.release_all(changes_);
}

}  // namespace kavra::web
