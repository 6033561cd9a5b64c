/*
 * Holds the table of MIDI APIs and opens a port pair on one row of it. A given name picks its row
 * directly; otherwise the rows are tried in order, and the reasons for those passed over are kept
 * for the error message.
 */
#include "midi/midi_apis.h"

#include <unistd.h>

#include <array>

#include "midi/midi_api_names.h"

namespace kavra {
namespace {

// Asks for both read and write permission, so a device this user may not open counts as absent.
bool sequencer_present() {
  return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

std::unique_ptr<MidiPort> open_alsa(std::shared_ptr<JackConnection>, std::string& error) {
  return open_alsa_midi_port(error);
}

constexpr std::array kApis = {
    MidiApi{kMidiApiNames[0], &sequencer_present, "there is no ALSA sequencer (/dev/snd/seq)",
            &open_alsa},
    MidiApi{kMidiApiNames[1], nullptr, "", &open_jack_midi_port},
};
// Names and openers are paired by index alone. Swapping the names would put "alsa" on the JACK
// opener; this stops the build instead.
static_assert(kApis.size() == kMidiApiNames.size() && kApis[0].name == "alsa" &&
              kApis[1].name == "jack");

}  // namespace

std::span<const MidiApi> midi_apis() {
  return kApis;
}

const MidiApi* find_midi_api(std::string_view name) {
  for (const MidiApi& api : kApis) {
    if (api.name == name) return &api;
  }
  return nullptr;
}

std::string midi_api_names() {
  std::string names;
  for (std::size_t i = 0; i < kApis.size(); ++i) {
    // Two names give "alsa or jack"; three would give "a, b or c".
    if (i > 0) names += i + 1 == kApis.size() ? " or " : ", ";
    names += kApis[i].name;
  }
  return names;
}

std::unique_ptr<MidiPort> open_midi_port(std::string_view name,
                                         std::shared_ptr<JackConnection> jack, std::string& error) {
  const MidiApi* chosen = nullptr;
  std::string absent;  // the APIs passed over, when none was named
  if (!name.empty()) {
    chosen = find_midi_api(name);
    if (chosen == nullptr) {
      error = "--midi-api takes " + midi_api_names() + ", not '" + std::string(name) + "'";
      return nullptr;
    }
  } else {
    for (const MidiApi& api : kApis) {
      // A row without a test is taken at once, leaving open() to find out whether it works.
      if (api.present == nullptr || api.present()) {
        chosen = &api;
        break;
      }
      absent += std::string(absent.empty() ? "" : " and ") + std::string(api.absent);
    }
    if (chosen == nullptr) {
      error = "no MIDI here: " + absent;
      return nullptr;
    }
  }
  std::unique_ptr<MidiPort> port = chosen->open(std::move(jack), error);
  if (port != nullptr) return port;
  // Named, or the first present: its own error. Chosen after others were missing: all of it.
  error = absent.empty() ? "--midi-api " + std::string(chosen->name) + ": " + error
                         : "no MIDI here: " + absent + " and " + error;
  return nullptr;
}

}  // namespace kavra
