#include "window/expected_pictures.h"

#include "frontend/window/screen_renderer.h"
#include "program/kavra/kavra.h"
#include "platform/scan_codes.h"

namespace kavra::testing {
namespace {
constexpr std::uint8_t kF3 = scan::kF1 + 2;
}  // namespace

ProgramScreens::ProgramScreens() : host_(60.0) {
  machine_ = std::make_unique<Machine>(host_, MachineOptions{true, 12 * 3600.0});
  const auto units = DriverUnitsAt(PictureLayout::fit(640, 400, 640, 400),
                                   CentreX(kRestingCell.column), CentreY(kRestingCell.row));
  host_.at(0.2, [units](MachineInput& m) { m.move_mouse(units.x, units.y); });
  host_.at(0.5, [this](MachineInput& m) { welcome_.emplace(m.screen()); });
  host_.at(0.6, [](MachineInput& m) { m.press_key(scan::kSpace); });
  host_.at(0.7, [](MachineInput& m) { m.release_key(scan::kSpace); });
  host_.at(2.0, [this](MachineInput& m) { play_.emplace(m.screen()); });
  host_.at(2.1, [](MachineInput& m) { m.press_key(kF3); });
  host_.at(2.2, [](MachineInput& m) { m.release_key(kF3); });
  KavraMain(*machine_);
}

std::vector<CellPosition> CellsDiffering(const Screenshot& shot, const TextScreen& screen,
                                         const Cp437Glyphs& glyphs) {
  ScreenRenderer shown(glyphs), hidden(glyphs);
  shown.render(screen, true);
  hidden.render(screen, false);
  const auto layout =
      PictureLayout::fit(shot.width, shot.height, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
  auto cell_matches = [&](const ScreenRenderer& picture, int row, int column) {
    for (int y = (row - 1) * 16; y < row * 16; ++y) {
      for (int x = (column - 1) * 8; x < column * 8; ++x) {
        const int shot_x = layout.left + x * layout.scale;
        const int shot_y = layout.top + y * layout.scale;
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
