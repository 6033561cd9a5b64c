#pragma once

#include <string>
#include <vector>

#include "frontend/picture/psf_font.h"

namespace kavra::window {

// Where Debian's console font packages put their fonts.
std::vector<std::string> default_console_font_directories();

// The 8x16 console fonts the window draws with, best first: the VGA font with the whole
// CP437 repertoire (console-setup-linux), a Latin VGA font for the accented letters it
// lacks, then GNU Unifont (psf-unifont) and kbd's default font. Each file is looked for
// in each directory. Empty, with `error` set to a one-line message, when none loads.
std::vector<PsfFont> load_console_fonts(const std::vector<std::string>& directories,
                                        std::string& error);

}  // namespace kavra::window
