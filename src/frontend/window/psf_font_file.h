#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/picture/psf_font.h"

namespace kavra::window {

// Reads a PSF file, gzip'd or plain; nullopt (and `error` set) when it cannot.
std::optional<PsfFont> load_psf_font(const std::string& path, std::string& error);

// The contents of a file, gunzipped when it is gzip'd; nullopt (and `error` set) when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> read_maybe_gzipped_file(const std::string& path,
                                                                 std::string& error);

}  // namespace kavra::window
