#pragma once

namespace kavra {

// Where the screen's picture sits in a window: scaled by the largest whole factor that
// fits (at least 1) and centred, black around it. Sizes in the window's drawable pixels.
struct PictureLayout {
  int scale = 1;
  int left = 0;
  int top = 0;
  int width = 0;   // picture width times scale
  int height = 0;  // picture height times scale

  static PictureLayout fit(int window_width, int window_height, int picture_width,
                           int picture_height);

  // Whether window pixel (x, y) lies on the picture.
  bool contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};

// Mouse driver units (8 to a text cell: 0-639 across, 0-199 down) of the point under
// window pixel (x, y) of a 640x400 picture laid out as `layout`; points off the picture
// go to its nearest edge.
struct DriverUnits {
  int x = 0;
  int y = 0;
  bool operator==(const DriverUnits&) const = default;
};
DriverUnits DriverUnitsAt(const PictureLayout& layout, int x, int y);

}  // namespace kavra
