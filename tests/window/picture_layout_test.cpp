#include "frontend/window/picture_layout.h"

#include <gtest/gtest.h>

#include "platform/mouse_driver.h"

namespace kavra {
namespace {

TEST(PictureLayout, LargestWholeScaleCentred) {
  struct Case {
    int width, height, scale, left, top;
  };
  const Case cases[] = {
      {640, 400, 1, 0, 0},       {1279, 799, 1, 319, 199},  {1280, 800, 2, 0, 0},
      {1920, 1080, 2, 320, 140}, {1000, 1300, 1, 180, 450}, {3840, 2160, 5, 320, 80},
      {500, 300, 1, -70, -50},  // smaller than the picture: scale 1, cut evenly
  };
  for (const Case& c : cases) {
    const auto layout = PictureLayout::fit(c.width, c.height, 640, 400);
    EXPECT_EQ(layout.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_EQ(layout.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(layout.top, c.top) << c.width << "x" << c.height;
    EXPECT_EQ(layout.width, 640 * c.scale);
    EXPECT_EQ(layout.height, 400 * c.scale);
  }
}

TEST(DriverUnitsAt, WindowPixelsToEightUnitsPerCell) {
  const auto layout = PictureLayout::fit(1920, 1080, 640, 400);  // scale 2 at 320,140
  struct Case {
    int x, y;
    DriverUnits units;
  };
  const Case cases[] = {
      {320, 140, {0, 0}},            // picture's top left pixel
      {321, 141, {0, 0}},            // same picture pixel at scale 2
      {320 + 16, 140 + 32, {8, 8}},  // cell row 2, column 2
      {1599, 939, {639, 199}},       // bottom right pixel
      {0, 0, {0, 0}},                // border: nearest edge
      {1919, 1079, {639, 199}},
      {1000, 10, {340, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DriverUnitsAt(layout, c.x, c.y), c.units) << c.x << "," << c.y;
}

TEST(DriverUnitsAt, EveryPixelOfACellIsThatCellForTheDriver) {
  // The red light, row 13 column 76, in a window twice the picture with a border.
  const auto layout = PictureLayout::fit(1400, 900, 640, 400);
  ASSERT_EQ(layout.scale, 2);
  ErrorReport errors([](std::string_view) {});
  TextScreen screen(errors);
  MouseDriver driver(screen);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      const auto units = DriverUnitsAt(layout, layout.left + 75 * 16 + x, layout.top + 12 * 32 + y);
      EXPECT_EQ(units.x / 8 + 1, 76);
      EXPECT_EQ(units.y / 8 + 1, 13);
    }
  }
  EXPECT_TRUE(layout.contains(layout.left, layout.top));
  EXPECT_FALSE(layout.contains(layout.left - 1, layout.top));
  EXPECT_FALSE(layout.contains(layout.left + layout.width, layout.top));
}

}  // namespace
}  // namespace kavra
