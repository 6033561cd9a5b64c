// kavra --script FILE: the real program on virtual time, input from a script, a transcript
// of its sound and screens on standard output.

#include "frontend/headless/run_headless.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/live_run.h"
#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"
#include "frontend/transcript.h"
#include "platform/end_of_play.h"
#include "platform/message.h"
#include "take/output_files.h"
#include "take/take_files.h"

namespace kavra {
namespace headless {
namespace {

// Returned for a script that cannot be read or parsed, and for take files that cannot be made.
constexpr int kScriptProblemStatus = 2;

// The script file, or standard input for "-", read and parsed; nothing when it cannot be
// read (the reason is in errno).
std::optional<ScriptParse> read_script_file(const std::string& path) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::optional<ScriptParse> parsed = read_script(file);
  // fclose may change errno, and the caller builds its message from it, so the value left by
  // reading is kept across the close.
  const int read_errno = errno;
  // Standard input was not opened here, so it is left open.
  if (file != stdin) std::fclose(file);
  errno = read_errno;
  return parsed;
}

}  // namespace

}  // namespace headless

int run_headless(const RunOptions& options) {
  // The script is read and parsed before any take file is opened, so a bad script ends the run
  // without creating one.
  const std::optional<ScriptParse> read = headless::read_script_file(options.script_path);
  if (!read) {
    print_message(stderr,
                  "cannot read the script " + options.script_path + ": " + std::strerror(errno));
    return headless::kScriptProblemStatus;
  }
  const ScriptParse& parsed = *read;
  if (!parsed.ok()) {
    const std::string where = options.script_path == "-" ? "standard input" : options.script_path;
    print_message(stderr, where + ", line " + std::to_string(parsed.error->line) + ": " +
                              parsed.error->message);
    return headless::kScriptProblemStatus;
  }

  std::unique_ptr<TakeFiles> take;
  if (!options.wav_path.empty() || !options.midi_path.empty()) {
    std::string error;
    const std::unique_ptr<OutputFiles> outputs = OutputFiles::open(
        {{"--wav", options.wav_path, true}, {"--midi-file", options.midi_path, true}},
        {{"the script being read", options.script_path},
         {"where the transcript goes", "", false, STDOUT_FILENO}},
        options.force, error);
    // When the outputs could not be opened, take stays null, so both failures reach the one check
    // below with their reason in error.
    if (outputs != nullptr) {
      // The clock handed over turns a frame count into seconds; the cast to double keeps the
      // fraction, so frames worth half the sample rate give 0.5.
      take = TakeFiles::create(
          outputs->take("--wav"), outputs->take("--midi-file"),
          [](std::uint64_t frame) { return static_cast<double>(frame) / Speaker::kSampleRate_hz; },
          TakeFiles::Writer::kAtOnce, error);
      // Removes what opening the outputs created, as no take will fill it.
      if (take == nullptr) outputs->remove_created();
    }
    if (take == nullptr) {
      print_message(stderr, error);
      return headless::kScriptProblemStatus;
    }
  }
  ScriptRunOptions run_options;
  run_options.mouse_installed = options.mouse;
  run_options.idle_wait = options.idle_wait;
  const MidiOutSettings midi = MidiOutSettings::of(options.midi);
  // The take stays owned here and is passed as null when neither path was given. Asking for MIDI
  // or for its log sets the same flag.
  return run_script(parsed.script, run_options, stdout, take.get(),
                    options.midi.log || options.midi.enabled, midi);
}

}  // namespace kavra
