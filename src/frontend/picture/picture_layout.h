#pragma once

namespace kavra {

// Where the screen's picture sits in a window, in the window's drawable pixels. The
// picture is first scaled by the largest whole factor that fits (at least 1), each pixel a
// crisp block; that picture is then drawn, smoothed, into the largest rectangle of the
// picture's aspect that fits the window (never smaller than the whole-scaled picture),
// centred, black around it.
struct PictureLayout {
  int picture_width = 1;
  int picture_height = 1;
  int scale = 1;  // the whole factor
  int left = 0;
  int top = 0;
  int width = 0;   // of the final rectangle
  int height = 0;  // of the final rectangle

  static PictureLayout fit(int window_width, int window_height, int picture_width,
                           int picture_height);

  // Whether window pixel (x, y) lies on the picture.
  bool contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  // The window pixel whose centre is nearest the centre of picture pixel x (or y).
  int window_x(int picture_x) const {
    return left + (2 * picture_x + 1) * width / (2 * picture_width);
  }
  int window_y(int picture_y) const {
    return top + (2 * picture_y + 1) * height / (2 * picture_height);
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
DriverUnits driver_units_at(const PictureLayout& layout, int x, int y);

// The text cell of an 80x25 screen under the centre of window pixel (x, y), with its
// fractions (cell (r, c) covers columns c to c + 1 and rows r to r + 1), for playing the
// drawn keyboard by pointer; points off the picture lie off the screen's cells.
struct CellPoint {
  double column = 0;
  double row = 0;
};
CellPoint cell_point_at(const PictureLayout& layout, int x, int y);

}  // namespace kavra
