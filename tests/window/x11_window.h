#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavra::testing {

// A picture of one X window as the X server holds it, pixels 0x00RRGGBB row by row.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Takes a screenshot of window `window_id` on X display `display` (":N"). libX11 is
// opened at run time, so the tests need no link to it; nullopt and `error` set when it
// or the window cannot be had.
std::optional<Screenshot> capture_x_window(const std::string& display, unsigned long window_id,
                                           std::string& error);

// Asks window `window_id` to close, as a window manager's close button does (a
// WM_DELETE_WINDOW message); false and `error` set when it cannot be sent.
bool send_close_request(const std::string& display, unsigned long window_id, std::string& error);

}  // namespace kavra::testing
