#include "window/expected_pictures.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frontend/picture/screen_renderer.h"
#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "support/vga_palette.h"

namespace kavra::testing {
namespace {
// Function keys have consecutive make codes: F1 is 0x3B, so F3 is 0x3D.
constexpr std::uint8_t kF3 = scan::kF1 + 2;

// Pixel rows of the block elements, which the window draws as exact cell fractions.
std::optional<std::array<std::uint8_t, 16>> block_rows(std::uint8_t code) {
  std::array<std::uint8_t, 16> rows{};
  for (int y = 0; y < 16; ++y) {
    std::uint8_t row = 0;
    switch (code) {
      case 219:
        row = 0xFF;
        break;  // full block
      case 220:
        row = y >= 8 ? 0xFF : 0x00;
        break;  // lower half
      case 221:
        row = 0xF0;
        break;  // left half
      case 222:
        row = 0x0F;
        break;  // right half
      case 223:
        row = y < 8 ? 0xFF : 0x00;
        break;  // upper half
      default:
        return std::nullopt;
    }
    rows[static_cast<std::size_t>(y)] = row;
  }
  return rows;
}
}  // namespace

// A failed pipe or a file gzip cannot unpack leaves `bytes` empty, so it ends at the same size
// check as a file too short to hold the header.
std::optional<FontFile> FontFile::read(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* pipe = ::popen(("gzip -dc '" + path + "' 2>/dev/null").c_str(), "r")) {
    std::uint8_t buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::pclose(pipe);
  }
  // PSF1: 0x36 0x04, mode (bit 0: 512 glyphs, bit 1 or 2: a Unicode table), bytes a glyph.
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != 16)
    return std::nullopt;
  if ((bytes[2] & 0x06) == 0) return std::nullopt;
  const std::size_t glyphs = (bytes[2] & 0x01) != 0 ? 512 : 256;
  // The Unicode table follows the 4-byte header and the bitmaps: at 4 + 256 * 16 = 4100, or at
  // 8196 for 512 glyphs.
  const std::size_t table = 4 + glyphs * 16;
  if (bytes.size() < table) return std::nullopt;
  FontFile font;
  font.glyphs_.assign(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(table));
  // Per glyph: 16-bit little-endian code points up to 0xFFFF; after 0xFFFE come sequences,
  // which show no single code point.
  std::size_t glyph = 0;
  bool in_sequences = false;
  // Ends at the last whole 16-bit unit or once each glyph has had its 0xFFFF, so a stray odd byte
  // is not read.
  for (std::size_t at = table; at + 1 < bytes.size() && glyph < glyphs; at += 2) {
    const char32_t value = static_cast<char32_t>(bytes[at] | (bytes[at + 1] << 8));
    if (value == 0xFFFF) {
      ++glyph;
      in_sequences = false;
    } else if (value == 0xFFFE) {
      in_sequences = true;
    } else if (!in_sequences) {
      // A code point listed twice is stored twice, in table order; the lookup in rows() then
      // settles on the earlier glyph.
      font.glyph_of_.emplace_back(value, glyph);
    }
  }
  return font;
}

// The pointer leads into `glyphs_`, so it must not outlive this font.
const std::uint8_t* FontFile::rows(char32_t code_point) const {
  for (const auto& [shown, glyph] : glyph_of_) {
    if (shown == code_point) return &glyphs_[glyph * 16];
  }
  return nullptr;
}

std::vector<CellPosition> cells_unlike_the_rules(const Screenshot& shot, const TextScreen& screen,
                                                 const FontFile& font) {
  const auto layout = PictureLayout::fit(shot.width, shot.height, 640, 400);
  std::vector<CellPosition> unlike;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell cell = screen.shown(row, column);
      std::array<std::uint8_t, 16> rows{};
      if (const auto block = block_rows(cell.character)) {
        rows = *block;
      } else if (cell.character > 32 && cell.character < 127) {
        const std::uint8_t* glyph = font.rows(cell.character);
        if (glyph == nullptr) continue;
        std::copy(glyph, glyph + 16, rows.begin());
      } else if (cell.character != 32) {
        continue;
      }
      const std::uint32_t foreground = kColourValueRgb[screen.palette()[cell.attribute & 0x0F]];
      const std::uint32_t background =
          kColourValueRgb[screen.palette()[(cell.attribute >> 4) & 0x07]];
      const bool blinks = (cell.attribute & 0x80) != 0;
      bool like = true;
      for (int y = 0; y < 16 && like; ++y) {
        for (int x = 0; x < 8 && like; ++x) {
          const int shot_x = layout.window_x((column - 1) * 8 + x);
          const int shot_y = layout.window_y((row - 1) * 16 + y);
          if (shot_x >= shot.width || shot_y >= shot.height) {
            like = false;
            break;
          }
          const std::uint32_t pixel = shot.at(shot_x, shot_y);
          const bool lit = (rows[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
          like =
              !lit ? pixel == background : pixel == foreground || (blinks && pixel == background);
        }
      }
      if (!like) unlike.push_back(CellPosition{row, column});
    }
  }
  return unlike;
}

ProgramScreens::ProgramScreens() : host_(60.0) {
  machine_ = std::make_unique<Machine>(host_, MachineOptions{true, 12 * 3600.0});
  const auto units =
      driver_units_at(PictureLayout::fit(640, 400, 640, 400),
                              centre_x(kRestingCell.column), centre_y(kRestingCell.row));
  host_.at(0.2, [units](MachineInput& m) { m.move_mouse(units.x, units.y); });
  host_.at(0.5, [this](MachineInput& m) { welcome_.emplace(m.screen()); });
  host_.at(0.6, [](MachineInput& m) { m.press_key(scan::kSpace); });
  host_.at(0.7, [](MachineInput& m) { m.release_key(scan::kSpace); });
  host_.at(2.0, [this](MachineInput& m) { play_.emplace(m.screen()); });
  host_.at(2.1, [](MachineInput& m) { m.press_key(kF3); });
  host_.at(2.2, [](MachineInput& m) { m.release_key(kF3); });
  KavraMain(*machine_);
}

HeldKeyScreen::HeldKeyScreen(std::uint8_t make_code, bool shift) : host_(60.0) {
  machine_ = std::make_unique<Machine>(host_, MachineOptions{true, 12 * 3600.0});
  const auto units =
      driver_units_at(PictureLayout::fit(640, 400, 640, 400),
                              centre_x(kRestingCell.column), centre_y(kRestingCell.row));
  host_.at(0.2, [units](MachineInput& m) { m.move_mouse(units.x, units.y); });
  host_.at(0.6, [](MachineInput& m) { m.press_key(scan::kSpace); });
  host_.at(0.7, [](MachineInput& m) { m.release_key(scan::kSpace); });
  if (shift) host_.at(1.9, [](MachineInput& m) { m.press_key(scan::kLeftShift); });
  host_.at(2.0, [make_code](MachineInput& m) { m.press_key(make_code); });
  host_.at(2.3, [this](MachineInput& m) { screen_.emplace(m.screen()); });
  host_.at(2.4, [make_code](MachineInput& m) { m.release_key(make_code); });
  if (shift) host_.at(2.45, [](MachineInput& m) { m.release_key(scan::kLeftShift); });
  host_.at(2.5, [](MachineInput& m) { m.press_key(kF3); });
  host_.at(2.6, [](MachineInput& m) { m.release_key(kF3); });
  KavraMain(*machine_);
}

std::vector<CellPosition> cells_differing(const Screenshot& shot, const TextScreen& screen,
                                          const Cp437Glyphs& glyphs) {
  ScreenRenderer shown(glyphs), hidden(glyphs);
  shown.render(screen, true);
  hidden.render(screen, false);
  const auto layout = PictureLayout::fit(
      shot.width, shot.height, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
  auto cell_matches = [&](const ScreenRenderer& picture, int row, int column) {
    for (int y = (row - 1) * 16; y < row * 16; ++y) {
      for (int x = (column - 1) * 8; x < column * 8; ++x) {
        const int shot_x = layout.window_x(x);
        const int shot_y = layout.window_y(y);
        if (shot_x < 0 || shot_y < 0 || shot_x >= shot.width || shot_y >= shot.height) return false;
        if (shot.at(shot_x, shot_y) != picture.pixel(x, y)) return false;
      }
    }
    return true;
  };
  std::vector<CellPosition> differing;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (!cell_matches(shown, row, column) && !cell_matches(hidden, row, column)) {
        differing.push_back(CellPosition{row, column});
      }
    }
  }
  return differing;
}

}  // namespace kavra::testing
