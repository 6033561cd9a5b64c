#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "jack/jack_client.h"
#include "midi/midi_port.h"

namespace kavra {

// One MIDI system KAVRA can open its port pair on, as --midi-api names it. When none is
// named, the first whose device is there is used.
struct MidiApi {
  std::string_view name;  // "alsa", "jack"
  // Whether this machine has it, for the choice when none is named; null: try it.
  bool (*present)();
  // Why it is not there, when `present` says so, as part of "no MIDI here: ...".
  std::string_view absent;
  // Opens the port pair; the JACK connection is the one the sound may share.
  std::unique_ptr<MidiPort> (*open)(std::shared_ptr<JackConnection> jack, std::string& error);
};

// Every MIDI API, in the order they are chosen in.
std::span<const MidiApi> midi_apis();
// The API named `name`, or null.
const MidiApi* find_midi_api(std::string_view name);
// The names of the APIs, as "alsa or jack".
std::string midi_api_names();

// Opens the port pair on the API named `name`, or when it is empty on the first of
// midi_apis() that is present. Null with `error` set (one line) when that fails.
std::unique_ptr<MidiPort> open_midi_port(std::string_view name,
                                         std::shared_ptr<JackConnection> jack, std::string& error);

}  // namespace kavra
