/*
 * Renders a finished take by replaying its recorded script with no live play: the script is
 * parsed, the two output files are opened, and the replay writes sound and notes into them. Each
 * step runs only if the one before it succeeded, and the first failure comes back as a line of
 * text; an empty list means success.
 */
#include "frontend/web/take_sound.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"
#include "platform/speaker.h"
#include "take/output_files.h"
#include "take/take_files.h"

namespace kavra::web {

std::vector<std::string> render_take_sound(const std::string& script_path,
                                           const std::string& wav_path,
                                           const std::string& midi_path) {
  std::FILE* script_file = std::fopen(script_path.c_str(), "rb");
  if (script_file == nullptr) return {"cannot read the take's script " + script_path};
  const std::optional<ScriptParse> parsed = read_script(script_file);
  std::fclose(script_file);
  if (!parsed || !parsed->ok())
    return {"the take's script " + script_path + " cannot be read back"};
  std::string error;
  // The last play's files, downloaded or not, give way.
  const std::unique_ptr<OutputFiles> outputs =
      OutputFiles::open({{"--wav", wav_path, true}, {"--midi-file", midi_path, true}},
                        {{"the script being read", script_path}}, /*overwrite=*/true, error);
  std::unique_ptr<TakeFiles> sound;
  if (outputs != nullptr) {
    // The time of an event comes from its frame number alone, so frame 24000 at 48 kHz falls at
    // 0.5 s however fast the replay runs.
    sound = TakeFiles::create(
        outputs->take("--wav"), outputs->take("--midi-file"),
        [](std::uint64_t frame) { return static_cast<double>(frame) / Speaker::kSampleRate_hz; },
        TakeFiles::Writer::kAtOnce, error);
  }
  // Catches both failures: with no outputs, `sound` was never created and is still null.
  if (sound == nullptr) return {error};
  std::FILE* no_transcript = std::fopen("/dev/null", "w");
  const int status = run_script(parsed->script, {}, no_transcript, sound.get());
  std::fclose(no_transcript);
  if (status != 0) return {"the take's WAV or MIDI file was not written whole"};
  return {};
}

}  // namespace kavra::web
