#pragma once

#include <cstdio>

#include "frontend/replay/script.h"
#include "midi/speaker_to_midi.h"
#include "take/take_files.h"

namespace kavra {

struct ScriptRunOptions {
  bool mouse_installed = true;
  // Off, the machine never waits: the program polls on virtual time, each pass moving it
  // on by least_step_s (the pacing property test compares the two).
  bool idle_wait = true;
  double least_step_s = 1e-6;
};

// Runs the program on virtual time with `script` as its input and writes the transcript to
// `transcript_out`. Returns the exit status: 0 once the program has ended and the rest of
// the script has run, or when the script ran out first (after "end"); 1 after the error
// report (after "error", with the message on standard error). With `take`, the sound is
// rendered into it as virtual time passes (--wav, --midi-file) and it is finished before
// the run ends, whichever way it ends (1 when a file could not be written whole).
// With `midi_log`, every MIDI message the run would send is a transcript line too, sent with
// `midi`'s channel and velocity; the script's midi lines play on that channel either way.
int run_script(const Script& script, const ScriptRunOptions& options, std::FILE* transcript_out,
               TakeFiles* take = nullptr, bool midi_log = false, const MidiOutSettings& midi = {});

}  // namespace kavra
