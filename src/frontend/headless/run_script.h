#pragma once

#include <cstdio>

#include "frontend/headless/script.h"
#include "midi/speaker_to_midi.h"
#include "take/take_files.h"

namespace kavra {

// Runs the program on virtual time with `script` as its input and writes the transcript to
// `transcript_out`. Returns 0 once the program has ended and the rest of the script has
// run. Ends the process itself when the script runs out first (status 0, after "end") or
// on the error report (status 1, after "error"). With `take`, the sound is rendered into it
// as virtual time passes (--wav, --midi-file) and it is finished before the run ends.
// With `midi_log`, every MIDI message the run would send is a transcript line too, sent with
// `midi`'s channel and velocity; the script's midi lines play on that channel either way.
int RunScript(const Script& script, bool mouse_installed, std::FILE* transcript_out,
              TakeFiles* take = nullptr, bool midi_log = false, const MidiOutSettings& midi = {});

}  // namespace kavra
