#pragma once

#include <string>
#include <vector>

namespace kavra::web {

// The sound of a take played on the page, made once play has ended from the script the
// page recorded (`script_path`): the WAV and MIDI files, rendered on virtual time by the
// headless front-end's own run, exactly as
// `kavra --script take.txt --wav take.wav --midi-file take.mid` renders them. A live render
// could not be the same: the page's program sees a clock tick a little after it falls,
// where the replay sees it at the tick. Returns the lines to report, one for each file not
// written whole.
std::vector<std::string> render_take_sound(const std::string& script_path,
                                           const std::string& wav_path,
                                           const std::string& midi_path);

}  // namespace kavra::web
