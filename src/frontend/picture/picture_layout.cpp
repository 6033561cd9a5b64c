#include "frontend/picture/picture_layout.h"

#include <algorithm>

#include "platform/mouse_driver.h"
#include "platform/text_screen.h"

namespace kavra {

PictureLayout PictureLayout::fit(int window_width, int window_height, int picture_width,
                                 int picture_height) {
  PictureLayout layout;
  layout.picture_width = picture_width;
  layout.picture_height = picture_height;
  layout.scale =
      std::max(1, std::min(window_width / picture_width, window_height / picture_height));
  // The side that runs out first decides; the other follows the picture's aspect.
  if (window_width * picture_height <= window_height * picture_width) {
    layout.width = window_width;
    layout.height = window_width * picture_height / picture_width;
  } else {
    layout.height = window_height;
    layout.width = window_height * picture_width / picture_height;
  }
  layout.width = std::max(layout.width, picture_width * layout.scale);
  layout.height = std::max(layout.height, picture_height * layout.scale);
  layout.left = (window_width - layout.width) / 2;
  layout.top = (window_height - layout.height) / 2;
  return layout;
}

DriverUnits driver_units_at(const PictureLayout& layout, int x, int y) {
  // One unit per pixel column of the 8-pixel-wide cells, one per two pixel rows of the
  // 16-pixel-high ones: the picture pixel under the window pixel's centre, points off the
  // picture clamped to its edge first.
  const int window_x = std::clamp(x - layout.left, 0, layout.width - 1);
  const int window_y = std::clamp(y - layout.top, 0, layout.height - 1);
  const int picture_x = (2 * window_x + 1) * layout.picture_width / (2 * layout.width);
  const int picture_y = (2 * window_y + 1) * layout.picture_height / (2 * layout.height);
  return DriverUnits{std::clamp(picture_x, 0, MouseDriver::kMaxX),
                     std::clamp(picture_y / 2, 0, MouseDriver::kMaxY)};
}

CellPoint cell_point_at(const PictureLayout& layout, int x, int y) {
  return CellPoint{1 + (x + 0.5 - layout.left) * TextScreen::kColumns / std::max(layout.width, 1),
                   1 + (y + 0.5 - layout.top) * TextScreen::kRows / std::max(layout.height, 1)};
}

}  // namespace kavra
