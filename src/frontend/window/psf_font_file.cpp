// Reading a console font file, gzip'd or plain (zlib); parsing it is psf_font.cpp's.

#include "frontend/window/psf_font_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace kavra::window {

std::optional<PsfFont> load_psf_font(const std::string& path, std::string& error) {
  const auto bytes = read_maybe_gzipped_file(path, error);
  if (!bytes) return std::nullopt;
  auto font = PsfFont::parse(*bytes, error);
  if (!font) error = path + ": " + error;
  return font;
}

std::optional<std::vector<std::uint8_t>> read_maybe_gzipped_file(const std::string& path,
                                                                 std::string& error) {
  // gzread reads plain files as they are, so one path serves both kinds.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  constexpr std::size_t kLimit_bytes = 16 << 20;  // no console font comes near this
  std::vector<std::uint8_t> contents;
  std::uint8_t chunk[16384];
  for (;;) {
    const int got = gzread(file, chunk, sizeof chunk);
    if (got < 0) {
      int code = 0;
      const char* message = gzerror(file, &code);
      error = path + ": " + (message != nullptr ? message : "read error");
      gzclose(file);
      return std::nullopt;
    }
    if (got == 0) break;
    contents.insert(contents.end(), chunk, chunk + got);
    if (contents.size() > kLimit_bytes) {
      error = path + ": too large for a console font";
      gzclose(file);
      return std::nullopt;
    }
  }
  gzclose(file);
  return contents;
}

}  // namespace kavra::window
