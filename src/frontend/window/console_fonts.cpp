/*
 * Goes through a fixed list of file names, looking for each in the given directories in turn, and
 * keeps the first copy that loads as an 8x16 font. The result therefore follows the list's order,
 * whatever the order of the directories.
 */
#include "frontend/window/console_fonts.h"

#include "frontend/window/psf_font_file.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace kavra::window {
namespace {

constexpr std::array<const char*, 5> kFontFiles = {
    "FullGreek-VGA16.psf.gz",  // VGA shapes; CP437 pictures, double lines, Greek letters
    "Uni2-VGA16.psf.gz",       // VGA shapes; the Western European letters
    "Lat15-VGA16.psf.gz",     "Unifont-APL8x16.psf.gz", "default8x16.psf.gz",
};

}  // namespace

std::vector<std::string> default_console_font_directories() {
  return {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts"};
}

std::vector<PsfFont> load_console_fonts(const std::vector<std::string>& directories,
                                        std::string& error) {
  std::vector<PsfFont> fonts;
  std::string last_problem;
  for (const char* file : kFontFiles) {
    for (const std::string& directory : directories) {
      const std::string path = directory + "/" + file;
      std::error_code ignored;
      // With the error_code overload, a directory that cannot be examined counts as not having the
      // file instead of throwing.
      if (!std::filesystem::exists(path, ignored)) continue;
      std::string problem;
      auto font = load_psf_font(path, problem);
      if (font && font->width() == 8 && font->height() == 16) {
        fonts.push_back(std::move(*font));
        // Ends only the directory loop: later copies of this file are skipped, and the next name
        // is still tried.
        break;
      }
      // A missing file is expected; a broken one is worth telling.
      last_problem = font ? path + ": not an 8x16 font" : problem;
    }
  }
  // One loaded font is enough: problems with other files are then dropped and `error` stays
  // untouched.
  if (fonts.empty()) {
    error = "no console font found; install console-setup-linux (or psf-unifont)";
    if (!last_problem.empty()) error += " (" + last_problem + ")";
  }
  return fonts;
}

}  // namespace kavra::window
