// kavra: the keyboard as a five-octave organ, in a terminal, a window, or headless.

#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>

#include "audio/sound_check.h"
#include "frontend/command_line.h"
#include "frontend/headless/run_headless.h"
#include "frontend/run.h"
#include "frontend/settings.h"
#include "frontend/terminal/run_terminal.h"
#include "frontend/window/run_window.h"
#include "platform/message.h"

namespace {

// Parses the command line, adds the settings from the environment to the same options, and then
// either answers at once (version, help, sound check) or hands the options to one front-end, whose
// return value becomes the exit status. The front-end comes from a table of conditions walked from
// the top. When no row applies, main names the standard stream that stands in the way. The
// refusals main makes itself go to standard error and return 2.
constexpr const char* kVersion = "kavra 1.1";

void print_usage(std::FILE* out, const kavra::RunOptions& options) {
  std::fprintf(out, "%s\n", kavra::usage_lines().c_str());
  std::fprintf(out,
               "Turns the keyboard into a five-octave organ on an 80x25 colour text screen.\n"
               "\n"
               "  (no option)     play in this terminal; in a window when started without one\n"
               "%s"
               "\n"
               "Keys: the bottom letter row plays octave 0 from z, the home row octave 1\n"
               "from a, the top letter row octave 2 from q, the digits octave 3 from 1 and\n"
               "octave 4 from 8 up to F2. Shift plays the sharp. Space cuts the sound off;\n"
               "F3 or Ctrl+C ends play (on the welcome screen F3, like any key, starts it).\n"
               "\n"
               "Sound: SDL2's default audio device. SDL_AUDIODRIVER chooses the driver by\n"
               "SDL's name for it (pulseaudio, pipewire, alsa, ...); SDL_AUDIODRIVER=jack\n"
               "plays through KAVRA's own JACK client (KAVRA:audio_out on the server\n"
               "JACK_DEFAULT_SERVER names). kavra --sound-check tells what was got.\n"
               "\n",
               kavra::option_lines().c_str());
  // This text depends on the options, which is why the settings have to be read before the usage
  // is printed.
  std::fprintf(out, "%s\n", kavra::terminal_layout_help(options).c_str());
  std::fprintf(out, "%s\n", kavra::terminal_tier_help().c_str());
}

// Both streams must be terminals. With `kavra > out.txt` the input still is one, yet this gives
// false and the choice moves on to the display.
bool standard_streams_are_terminals() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

// The front-ends, in the order they are chosen: the first whose condition holds on the
// kind of run the command line asked for runs.
struct FrontEnd {
  bool (*chosen)(unsigned run);
  int (*run)(const kavra::RunOptions& options);
};
// The first two rows look only at the run asked for, so they win even inside a terminal; the last
// two ignore it and look at the surroundings. run_window stands twice: asked for, it starts
// without the display test, and as the last resort only after that test.
constexpr FrontEnd kFrontEnds[] = {
    {[](unsigned run) { return run == kavra::kScriptRun; }, kavra::run_headless},
    {[](unsigned run) { return run == kavra::kWindowRun; }, kavra::run_window},
    {[](unsigned) { return standard_streams_are_terminals(); }, kavra::run_terminal},
    {[](unsigned) { return kavra::window_display_available(); }, kavra::run_window},
};

}  // namespace

int main(int argc, char** argv) {
  kavra::CommandLine line;
  std::string error;
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  if (!kavra::parse_command_line(arguments, line, error)) {
    kavra::print_message(stderr, error);
    return 2;
  }
  if (line.version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  // The settings are read for --help too, which tells of the layout they choose; only a
  // run refuses a setting it cannot take.
  const bool settings_read =
      kavra::read_settings(&kavra::setting_from_environment, line.options, error);
  if (line.help) {
    print_usage(stdout, line.options);
    return 0;
  }
  if (!settings_read) {
    kavra::print_message(stderr, error);
    return 2;
  }
  kavra::RunOptions& options = line.options;
  // This has to come before the table: no row knows this kind of run, so in a terminal the third
  // row would start play instead.
  if (line.run == kavra::kSoundCheckRun) {
    return kavra::run_sound_check(stdout, stderr, options.sound_card);
  }
  for (const FrontEnd& front_end : kFrontEnds) {
    if (front_end.chosen(line.run)) return front_end.run(options);
  }
  // Reached only when the terminal row said no, so at least one of the two is not a terminal. That
  // is why the last branch below can blame the output without testing it.
  const bool input_is_terminal = isatty(STDIN_FILENO) != 0;
  const bool output_is_terminal = isatty(STDOUT_FILENO) != 0;
  // Name the stream that is not a terminal: `kavra > out.txt` and `echo | kavra` differ.
  const char* streams = !input_is_terminal && !output_is_terminal ? "standard input and output are"
                        : !input_is_terminal                      ? "standard input is"
                                                                  : "standard output is";
  kavra::print_message(stderr, std::string(streams) +
                                   " not a terminal and there is no display;"
                                   " run it in a terminal, or use --window or --script FILE");
  return 2;
}
