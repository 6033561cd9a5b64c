#include "frontend/window/display_opengl.h"

#include <gtest/gtest.h>

namespace kavra::window {
namespace {

TEST(DisplayOpenGl, OnlyAWayToAGpuMakesItsOpenGlWorthTheWindow) {
  struct Case {
    const char* display;
    DisplayGlExtensions extensions;
    const char* always_software;
    bool gpu;
  };
  const Case cases[] = {
      {"Xorg with Mesa's drivers", {true, true, false}, nullptr, true},
      {"Xorg with NVIDIA's driver", {true, false, true}, nullptr, true},
      {"Xvfb, Xvnc: GLX, no DRI", {true, false, false}, nullptr, false},
      {"no GLX at all", {false, true, false}, nullptr, false},
      {"LIBGL_ALWAYS_SOFTWARE=1", {true, true, false}, "1", false},
      {"LIBGL_ALWAYS_SOFTWARE=true", {true, true, false}, "true", false},
      {"LIBGL_ALWAYS_SOFTWARE=0", {true, true, false}, "0", true},
      {"LIBGL_ALWAYS_SOFTWARE=false", {true, true, false}, "false", true},
      {"NVIDIA's own, which Mesa's setting does not reach", {true, false, true}, "1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draws_on_a_gpu(c.extensions, c.always_software), c.gpu) << c.display;
  }
}

}  // namespace
}  // namespace kavra::window
