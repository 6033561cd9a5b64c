/*
 * Checks how a 640x400 picture is fitted into a window, and how window pixels are turned back into
 * mouse driver units. PictureLayout::fit gives the scale and the rectangle; window_x and window_y
 * lead from the picture to the window, and driver_units_at leads back. Units run from 0 to 639
 * across but from 0 to 199 down, so two picture rows share one vertical unit.
 */
#include "frontend/picture/picture_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/mouse_driver.h"

namespace kavra::window {
namespace {

TEST(PictureLayout, WholeScaleThenTheLargestRectangleOfTheAspectCentred) {
  struct Case {
    int window_width, window_height, scale, left, top, width, height;
  };
  // The rectangle keeps the ratio 640:400, so 1500x700 gives a width of 700 * 1.6 = 1120 and a
  // left edge of (1500 - 1120) / 2 = 190. The scale is a whole number, so 1920x1080 has scale 2
  // though its rectangle is 2.7 times the picture.
  const Case cases[] = {
      {640, 400, 1, 0, 0, 640, 400},       {1280, 800, 2, 0, 0, 1280, 800},
      {1500, 700, 1, 190, 0, 1120, 700},  // height runs out: bars left and right
      {1920, 1080, 2, 96, 0, 1728, 1080},  {800, 600, 1, 0, 50, 800, 500},
      {1000, 1300, 1, 0, 337, 1000, 625},  {3840, 2160, 5, 192, 0, 3456, 2160},
      {300, 200, 1, -170, -100, 640, 400},  // smaller than the picture: scale 1, cut evenly
  };
  for (const Case& c : cases) {
    const auto layout = PictureLayout::fit(c.window_width, c.window_height, 640, 400);
    const auto size = std::to_string(c.window_width) + "x" + std::to_string(c.window_height);
    EXPECT_EQ(layout.scale, c.scale) << size;
    EXPECT_EQ(layout.left, c.left) << size;
    EXPECT_EQ(layout.top, c.top) << size;
    EXPECT_EQ(layout.width, c.width) << size;
    EXPECT_EQ(layout.height, c.height) << size;
  }
}

TEST(DriverUnitsAt, ThePixelShowingAPicturePixelPointsAtIt) {
  for (const auto& [width, height] :
       {std::pair{640, 400}, std::pair{1500, 700}, std::pair{1920, 1080}, std::pair{800, 600}}) {
    const auto layout = PictureLayout::fit(width, height, 640, 400);
    for (int x = 0; x < 640; ++x) {
      EXPECT_EQ(driver_units_at(layout, layout.window_x(x), layout.window_y(0)).x, x)
          << width << "x" << height << " column " << x;
    }
    for (int y = 0; y < 400; ++y) {
      EXPECT_EQ(driver_units_at(layout, layout.window_x(0), layout.window_y(y)).y, y / 2)
          << width << "x" << height << " row " << y;
    }
  }
}

TEST(DriverUnitsAt, BorderGoesToTheNearestEdge) {
  const auto layout = PictureLayout::fit(1920, 1080, 640, 400);  // 1728x1080 at 96,0
  struct Case {
    int x, y;
    DriverUnits units;
  };
  // The point 95,500 lies one pixel left of the rectangle, so x is held at 0, while y is 500 * 400
  // / 1080 = 185, halved to 92.
  const Case cases[] = {
      {96, 0, {0, 0}},          {0, 0, {0, 0}},           {95, 500, {0, 92}},
      {1823, 1079, {639, 199}}, {1919, 1079, {639, 199}}, {-5, 2000, {0, 199}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(driver_units_at(layout, c.x, c.y), c.units) << c.x << "," << c.y;
}

TEST(DriverUnitsAt, EachCellTakesAnEvenShareOfTheWindowInOrder) {
  // Across the 1120 pixels of a 1500x700 window each of the 80 cells gets 14 in a run.
  const auto layout = PictureLayout::fit(1500, 700, 640, 400);
  int expected_column = 0;
  int run = 0;
  for (int x = layout.left; x < layout.left + layout.width; ++x) {
    const int column = driver_units_at(layout, x, 350).x / 8;
    if (column != expected_column) {
      EXPECT_EQ(run, 14) << "column " << expected_column;
      EXPECT_EQ(column, expected_column + 1);
      expected_column = column;
      run = 0;
    }
    ++run;
  }
  // A run is checked only when the column changes, so the last column's run has to be checked
  // after the loop.
  EXPECT_EQ(expected_column, 79);
  EXPECT_EQ(run, 14);
  EXPECT_TRUE(layout.contains(layout.left, layout.top));
  EXPECT_FALSE(layout.contains(layout.left - 1, layout.top));
  EXPECT_FALSE(layout.contains(layout.left + layout.width, layout.top));
}

}  // namespace
}  // namespace kavra::window
