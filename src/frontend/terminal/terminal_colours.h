#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/terminal/renderer.h"

namespace kavra::terminal {

// What a terminal type's terminfo entry says it can do.
struct TerminfoEntry {
  int colours = 0;  // 0 for none
  bool moves_cursor = false;
  bool operator==(const TerminfoEntry&) const = default;
};

// The terminfo entry of terminal type `term`, read through ncurses' libtinfo (honouring
// TERMINFO and TERMINFO_DIRS); nothing when the database has no such entry.
std::optional<TerminfoEntry> terminfo_entry(const std::string& term);

// How the organ's colours are drawn on a terminal, or why they cannot be.
struct ColourChoice {
  std::optional<ColourMode> mode;
  std::string refusal;  // when there is no mode: one line saying what the terminal lacks
};

// The colours to draw in, from TERM, COLORTERM and TERM's terminfo entry (nothing when it
// has none). A terminal whose entry says it has no colours or cannot move the cursor is
// refused. Truecolour where COLORTERM says so or the type is a "-direct" one; 256 colours
// where the entry has 256 or more, or where there is no entry to say otherwise; the 16 ANSI
// colours where it has 16 to 255 (88-colour terminals lack the 256-colour palette), and 8
// with bold for the bright foregrounds where it has 8 to 15.
ColourChoice choose_colour_mode(std::optional<std::string_view> term,
                                std::optional<std::string_view> colour_term,
                                const std::optional<TerminfoEntry>& entry);

// The choice for the terminal this process was started from.
ColourChoice colour_mode_of_environment();

}  // namespace kavra::terminal
