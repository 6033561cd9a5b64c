/*
 * Picks the colour mode from the environment, or words the refusal. colour_mode_of_environment()
 * gathers TERM, COLORTERM and the terminfo entry, and choose_colour_mode() decides from these
 * values alone, so the same arguments give the same answer. terminfo_entry() works through
 * ncurses' global current terminal, which it sets up and frees within the call.
 */
#include "frontend/terminal/terminal_colours.h"

#include <unistd.h>

#include <algorithm>

#include "frontend/environment.h"

// term.h defines many short macros (lines, columns, ...), so it comes last.
#include <term.h>

namespace kavra::terminal {
namespace {

constexpr int kFullPalette = 256;
constexpr int kAnsiColours = 16;
constexpr int kBasicColours = 8;

}  // namespace

std::optional<TerminfoEntry> terminfo_entry(const std::string& term) {
  int error = 0;
  // With somewhere to put the error, setupterm neither prints nor exits.
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != 0 || error != 1) return std::nullopt;
  TerminfoEntry entry;
  // tigetnum() gives a negative number for a missing capability, which becomes 0 colours here.
  entry.colours = std::max(tigetnum("colors"), 0);
  const char* move_cursor = tigetstr("cup");
  entry.moves_cursor = move_cursor != nullptr && move_cursor != reinterpret_cast<char*>(-1);
  // Frees the entry's strings, so move_cursor must not be used after this.
  del_curterm(cur_term);
  return entry;
}

ColourChoice choose_colour_mode(std::optional<std::string_view> term,
                                std::optional<std::string_view> colour_term,
                                const std::optional<TerminfoEntry>& entry) {
  const std::string name = "TERM=" + std::string(term.value_or(""));
  // Tested before COLORTERM, so an entry with fewer than 8 colours is refused even where COLORTERM
  // says truecolor.
  if (entry && (!entry->moves_cursor || entry->colours < kBasicColours)) {
    const char* lacks = !entry->moves_cursor && entry->colours < kBasicColours
                            ? "has no colours or cursor movement"
                        : !entry->moves_cursor ? "has no cursor movement"
                                               : "has no colours";
    return {std::nullopt,
            "KAVRA needs a colour terminal: " + name + " " + lacks + " (try --window)"};
  }
  if (colour_term == "truecolor" || colour_term == "24bit") return {ColourMode::kTrueColour, {}};
  if (term && term->ends_with("-direct")) return {ColourMode::kTrueColour, {}};
  // A missing entry returns here, so the code after it may dereference entry; 8 to 15 colours fall
  // through to k8.
  if (!entry || entry->colours >= kFullPalette) return {ColourMode::k256, {}};
  if (entry->colours >= kAnsiColours) return {ColourMode::k16, {}};
  return {ColourMode::k8, {}};
}

ColourChoice colour_mode_of_environment() {
  const auto term = environment_value("TERM");
  std::optional<TerminfoEntry> entry;
  if (term && !term->empty()) entry = terminfo_entry(std::string(*term));
  return choose_colour_mode(term, environment_value("COLORTERM"), entry);
}

}  // namespace kavra::terminal
