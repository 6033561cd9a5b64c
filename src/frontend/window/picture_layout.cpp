#include "frontend/window/picture_layout.h"

#include <algorithm>

#include "platform/mouse_driver.h"

namespace kavra {

PictureLayout PictureLayout::fit(int window_width, int window_height, int picture_width,
                                 int picture_height) {
  PictureLayout layout;
  layout.scale =
      std::max(1, std::min(window_width / picture_width, window_height / picture_height));
  layout.width = picture_width * layout.scale;
  layout.height = picture_height * layout.scale;
  layout.left = (window_width - layout.width) / 2;
  layout.top = (window_height - layout.height) / 2;
  return layout;
}

DriverUnits DriverUnitsAt(const PictureLayout& layout, int x, int y) {
  // One unit per pixel column of the 8-pixel-wide cells, one per two pixel rows of the
  // 16-pixel-high ones. Floor division keeps points left of or above the picture at 0.
  const int picture_x = std::clamp(x - layout.left, 0, layout.width - 1) / layout.scale;
  const int picture_y = std::clamp(y - layout.top, 0, layout.height - 1) / layout.scale;
  return DriverUnits{std::clamp(picture_x, 0, MouseDriver::kMaxX),
                     std::clamp(picture_y / 2, 0, MouseDriver::kMaxY)};
}

}  // namespace kavra
