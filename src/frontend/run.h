#pragma once

#include <functional>
#include <optional>
#include <string>

#include "audio/sound_card_settings.h"
#include "frontend/first_release.h"
#include "midi/midi_options.h"

namespace kavra {

// What the command line and the environment's settings asked for, shared by every
// front-end (frontend/command_line.h and frontend/settings.h fill it).
struct RunOptions {
  bool mouse = true;                  // --no-mouse leaves the mouse driver out
  std::string script_path;            // --script FILE ("-" for standard input)
  std::string record_path;            // --record FILE: the take's input as a script
  std::string wav_path;               // --wav FILE: the take's sound
  std::string midi_path;              // --midi-file FILE: the take's notes
  bool force = false;                 // --force: those files may overwrite existing ones
  bool sound = true;                  // --no-sound: no sound card, MIDI alone sounds
  MidiOptions midi;                   // --midi and its companions
  std::optional<std::string> layout;  // --layout NAME: the terminal's keyboard layout

  // From the environment, read once at start.
  SoundCardSettings sound_card;             // KAVRA_AUDIO_FRAMES, KAVRA_AUDIO_REALTIME
  std::optional<int> first_release_ms;      // KAVRA_RELEASE_MS: the first release time-out
  std::optional<std::string> kavra_layout;  // KAVRA_LAYOUT
  bool idle_wait = true;                    // KAVRA_NO_IDLE_WAIT=1 turns it off
  std::string transcript_path;              // KAVRA_TRANSCRIPT: the live run's transcript
};

class Machine;

// What a front-end runs on its machine: KavraMain for kavra, others in tests.
using Program = std::function<void(Machine&)>;

}  // namespace kavra
