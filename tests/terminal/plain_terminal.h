#pragma once

// The real organ on a pty behind a terminal emulator that answers none of its queries (no
// kitty keyboard protocol), with its transcript and standard error in files.

#include <string>
#include <string_view>

#include "emulated_terminal.h"
#include "end_to_end_support.h"
#include "organ_on_a_pty.h"

namespace kavra::testing {

class PlainTerminal {
 public:
  PlainTerminal(const ScratchFolder& scratch, int rows, int columns,
                OrganOnAPty::Environment environment = {})
      : organ_(rows, columns, with_defaults(scratch, std::move(environment)),
               scratch.file("stderr")),
        screen_(rows, columns),
        transcript_path_(scratch.file("transcript")),
        error_path_(scratch.file("stderr")),
        rows_(rows),
        columns_(columns) {
    organ_.on_output([this](std::string_view bytes) { screen_.feed(bytes); });
  }

  OrganOnAPty& organ() { return organ_; }
  const EmulatedTerminal& screen() const { return screen_; }

  // The terminal row and column of the organ's screen cell (1, 1), while it fits.
  int top() const { return (rows_ - 25) / 2 + 1; }
  int left() const { return (columns_ - 80) / 2 + 1; }
  // Whether `text` stands at the organ's screen cell (row, column).
  bool shows(int row, int column, const std::string& text) const {
    const std::u32string wanted = utf32(text);
    return screen_.text(top() + row - 1, left() + column - 1, static_cast<int>(wanted.size())) ==
           wanted;
  }
  // The terminal's lines joined, each run of blanks as one space (a wrapped text reads
  // whole).
  std::string all_text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
      for (const char32_t glyph : screen_.text(row, 1, columns_) + U' ') {
        if (glyph == U' ' && !text.empty() && text.back() == ' ') continue;
        text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
      }
    }
    return text;
  }

  // Resizes the terminal, the emulator with it.
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    screen_.resize(rows, columns);
    organ_.resize(rows, columns);
  }

  bool pump_until(const std::function<bool()>& condition) { return organ_.pump_until(condition); }
  // Waits for the welcome screen, then takes it to the play screen.
  bool reach_the_play_screen() {
    if (!pump_until([&] { return shows(25, 30, "Press any key to play."); })) return false;
    organ_.send(" ");
    return pump_until([&] { return shows(23, 69, "F3: Exit"); });
  }

  std::string transcript() const { return read_file(transcript_path_); }
  std::string errors() const { return read_file(error_path_); }

 private:
  static OrganOnAPty::Environment with_defaults(const ScratchFolder& scratch,
                                                OrganOnAPty::Environment environment) {
    environment.insert(environment.begin(), {{"TERM", "xterm-256color"},
                                             {"SDL_AUDIODRIVER", "dummy"},
                                             {"KAVRA_TRANSCRIPT", scratch.file("transcript")}});
    return environment;
  }

  OrganOnAPty organ_;
  EmulatedTerminal screen_;
  std::string transcript_path_;
  std::string error_path_;
  int rows_;
  int columns_;
};

}  // namespace kavra::testing
