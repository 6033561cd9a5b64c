// kavra: the keyboard as a five-octave organ, in a terminal, a window, or headless.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/sound_check.h"
#include "frontend/run.h"

namespace {

// Printed as it stands by --version.
constexpr const char* kVersion = "kavra 1.1";

// The only conversion in the long format is the %s before --help, filled by midi_options_help(); a
// literal percent sign added to the text would have to be doubled. The options are needed for the
// layout section at the end, which depends on the layout chosen.
void print_usage(std::FILE* out, const kavra::RunOptions& options) {
  std::fprintf(out,
               "Usage: kavra [--window] [--no-mouse] [--layout NAME] [--record FILE]\n"
               "             [--wav FILE] [--midi-file FILE] [--force] [--midi [MIDI OPTIONS]]\n"
               "             [--no-sound]\n"
               "       kavra --script FILE [--no-mouse] [--wav FILE] [--midi-file FILE] [--force]\n"
               "             [--midi-log]\n"
               "       kavra --sound-check\n"
               "\n"
               "Turns the keyboard into a five-octave organ on an 80x25 colour text screen.\n"
               "\n"
               "  (no option)     play in this terminal; in a window when started without one\n"
               "  --window        play in a window of its own\n"
               "  --script FILE   run headless on virtual time with scripted input and\n"
               "                  write a transcript to standard output (FILE may be -)\n"
               "  --no-mouse      play without a mouse\n"
               "  --record FILE   write what you play (keys, mouse, times) to FILE as a script;\n"
               "                  kavra --script FILE plays the take again\n"
               "  --wav FILE      write the sound to FILE (WAV, 48000 Hz, mono, 16-bit)\n"
               "  --midi-file FILE  write the notes to FILE (standard MIDI file)\n"
               "  --force         let --record, --wav and --midi-file overwrite existing files\n"
               "  --sound-check   play a short tone and tell what sound was got: driver,\n"
               "                  device, sample rate, buffer and the server's latency\n"
               "  --layout NAME   the keyboard layout the terminal's characters are typed on\n"
               "%s"
               "  --help          show this help\n"
               "  --version       show the version\n"
               "\n"
               "Keys: the bottom letter row plays octave 0 from z, the home row octave 1\n"
               "from a, the top letter row octave 2 from q, the digits octave 3 from 1 and\n"
               "octave 4 from 8 up to F2. Shift plays the sharp. Space cuts the sound off;\n"
               "F3 or Ctrl+C ends play.\n"
               "\n",
               kavra::midi_options_help());
  std::fprintf(out, "%s\n", kavra::terminal_layout_help(options).c_str());
  std::fprintf(out, "%s\n", kavra::terminal_tier_help().c_str());
}

// Where the file name of a take's file option goes (--record, --wav, --midi-file).
std::string* take_file_option(std::string_view arg, kavra::RunOptions& options) {
  // Hands back the address of the member itself, so the caller stores the file name through it.
  // The null result for other words lets main's else-if chain go on to the next test.
  if (arg == "--record") return &options.record_path;
  if (arg == "--wav") return &options.wav_path;
  if (arg == "--midi-file") return &options.midi_path;
  return nullptr;
}

}  // namespace

// Parses the whole command line first, then checks the combinations, then picks one front-end and
// returns its status. Mistakes in usage return 2.
int main(int argc, char** argv) {
  kavra::RunOptions options;
  bool window = false;
  std::string error;
  bool help = false;
  // An option with a value moves i onto that value, and the loop's own ++i then steps past it.
  // With `--script a.txt --window`, i goes from 1 to 2 inside the branch and the next round reads
  // --window at 3.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;  // after the other options, so it tells of the layout they choose
    } else if (arg == "--version") {
      // Answers on the spot, so arguments after it are never looked at, while a bad one before it
      // has already returned 2.
      std::printf("%s\n", kVersion);
      return 0;
    } else if (arg == "--sound-check") {
      // Also ends the parse here: none of the options gathered so far are passed to the check.
      return kavra::run_sound_check(stdout, stderr);
    } else if (arg == "--no-mouse") {
      options.mouse = false;
    } else if (arg == "--window") {
      window = true;
    } else if (arg == "--script") {
      // The bound is tested before argv[++i] is read; as the last argument, --script has no value
      // to take.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kavra: --script needs a file name (or - for standard input)\n");
        return 2;
      }
      options.script_path = argv[++i];
    } else if (std::string* path = take_file_option(arg, options)) {
      // An empty name is refused too, since an empty path means the option was not given, as the
      // record_path test after the loop shows. i has not moved yet, so argv[i] still names the
      // option in the message.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "kavra: %s needs a file name\n", argv[i]);
        return 2;
      }
      *path = argv[++i];
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--layout") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kavra: --layout needs a keyboard layout's name (us, de, fr, ...)\n");
        return 2;
      }
      // Stored unchecked; the parser accepts whatever word follows.
      options.layout = argv[++i];
    } else if (const auto midi = kavra::parse_midi_option(argc, argv, i, options.midi, error);
               midi != kavra::MidiOptionParse::kNotMidi) {
      // Words that are not MIDI options fail the condition above and fall to the unknown-option
      // branch. Here, anything but kError has been dealt with by the parser, which also wrote the
      // message in error.
      if (midi == kavra::MidiOptionParse::kError) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "kavra: unknown option '%s' (try --help)\n", argv[i]);
      return 2;
    }
  }

  // Comes before the combination checks, so `--help --midi-log` prints the help instead of an
  // error. An unknown option anywhere still wins, because the loop returns first.
  if (help) {
    print_usage(stdout, options);
    return 0;
  }
  if (!options.script_path.empty() && !options.record_path.empty()) {
    std::fprintf(stderr,
                 "kavra: --record records live play; a --script run has its script already\n");
    return 2;
  }
  // Needs the finished parse: --midi-log may stand before --script on the command line.
  if (options.midi.log && options.script_path.empty()) {
    std::fprintf(stderr, "kavra: --midi-log goes with --script FILE\n");
    return 2;
  }
  // A script takes precedence over --window, and neither of the two looks at the terminal or asks
  // window_display_available().
  if (!options.script_path.empty()) return kavra::run_headless(options);
  if (window) return kavra::run_window(options);
  // Terminal play needs both streams, so redirecting just one is enough to go on to the window.
  const bool input_is_terminal = isatty(STDIN_FILENO) != 0;
  const bool output_is_terminal = isatty(STDOUT_FILENO) != 0;
  if (input_is_terminal && output_is_terminal) return kavra::run_terminal(options);
  if (kavra::window_display_available()) return kavra::run_window(options);
  // Name the stream that is not a terminal: `kavra > out.txt` and `echo | kavra` differ.
  const char* streams = !input_is_terminal && !output_is_terminal ? "standard input and output are"
                        : !input_is_terminal                      ? "standard input is"
                                                                  : "standard output is";
  // The chosen phrase carries its own verb so that the sentence agrees: `kavra > out.txt` gives
  // "standard output is not a terminal", and with both redirected it reads "standard input and
  // output are not a terminal".
  std::fprintf(stderr,
               "kavra: %s not a terminal and there is no display;"
               " run it in a terminal, or use --window or --script FILE\n",
               streams);
  return 2;
}
