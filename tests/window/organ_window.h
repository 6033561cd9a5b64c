#pragma once

// What the window's end-to-end tests share: the environment that puts the real binary's
// window on a private X server, reading the files it writes, describing the cells a
// picture gets wrong, and putting the mouse on a cell wherever the window shows it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/window/console_fonts.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/picture_layout.h"
#include "frontend/picture/screen_renderer.h"
#include "platform/text_screen.h"
#include "support/child_process.h"
#include "support/x_display.h"
#include "window/expected_pictures.h"
#include "window/x11_window.h"

namespace kavra::testing {

// The leak checker's options for the kavra binary in a sanitizer build: the test's own,
// plus the suppressions of third-party leaks, used without a word on standard error.
inline std::string leak_check_options() {
  std::string options =
      "suppressions=" KAVRA_SOURCE_DIR "/tests/window/lsan_suppressions.txt:print_suppressions=0";
  if (const char* own = std::getenv("LSAN_OPTIONS"); own != nullptr && own[0] != '\0') {
    options = std::string(own) + ":" + options;
  }
  return options;
}

// The environment that opens kavra's window on `display` and on nothing else, with the leak
// checker's options; a test adds its own.
inline std::map<std::string, std::string> window_environment(const XDisplay& display) {
  return {{"DISPLAY", display.name()},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"LSAN_OPTIONS", leak_check_options()}};
}

inline std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// How many cells differ, and the first twelve, for a failure message.
inline std::string describe(const std::vector<CellPosition>& cells) {
  std::string text;
  for (std::size_t i = 0; i < cells.size() && i < 12; ++i) {
    text += " " + std::to_string(cells[i].row) + "," + std::to_string(cells[i].column);
  }
  return std::to_string(cells.size()) + " cells differ:" + text;
}

// Puts the mouse on the centre of the picture's cell (`row`, `column`), wherever `window`
// shows the picture now; false with `error` set when the window cannot be captured.
inline bool move_mouse_to_cell(const XDisplay& display, unsigned long window, int row, int column,
                               std::string& error) {
  const auto shot = capture_x_window(display.name(), window, error);
  if (!shot) return false;
  const auto layout = PictureLayout::fit(
      shot->width, shot->height, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
  const int x = layout.window_x(centre_x(column));
  const int y = layout.window_y(centre_y(row));
  display.xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                  std::to_string(y));
  return true;
}

// A private X server, the console fonts the window draws with and a scratch folder, for the
// tests of the real binary's window; skipped where there is no X server or no font.
class OrganWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<XDisplay>();
    if (!display_->ok()) GTEST_SKIP() << display_->problem();
    std::string error;
    fonts_ = window::load_console_fonts(window::default_console_font_directories(), error);
    if (fonts_.empty()) GTEST_SKIP() << error;
    glyphs_ = Cp437Glyphs::from_fonts(fonts_);
    directory_ = std::filesystem::temp_directory_path() /
                 ("kavra-window-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  std::string file(const std::string& name) const { return (directory_ / name).string(); }
  // Puts the mouse on the centre of a cell of the picture, wherever the window shows it.
  void move_mouse_to(unsigned long window, int row, int column) {
    std::string error;
    ASSERT_TRUE(move_mouse_to_cell(*display_, window, row, column, error)) << error;
  }
  // Waits for kavra's window, gives it the keyboard focus and rests the mouse on the
  // resting cell; the window, or 0 when none appeared.
  unsigned long open_window() {
    const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
    if (window == 0) return 0;
    display_->xdotool("windowfocus --sync " + std::to_string(window));
    move_mouse_to(window, kRestingCell.row, kRestingCell.column);
    return window;
  }
  // Cells of a screenshot a test holds to more than the renderer's picture.
  using FurtherCheck = std::function<std::vector<CellPosition>(const Screenshot&)>;

  // Waits until the window shows `screen` as the window's renderer draws it, and passes
  // `further` when given; the cells that still differ at the time limit (empty once it
  // shows it).
  std::vector<CellPosition> wait_until_shown(unsigned long window, const TextScreen& screen,
                                             double timeout_s = 10.0,
                                             const FurtherCheck& further = nullptr) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    std::vector<CellPosition> differing{{0, 0}};
    while (std::chrono::steady_clock::now() < deadline) {
      std::string error;
      const auto shot = capture_x_window(display_->name(), window, error);
      if (!shot) {
        ADD_FAILURE() << error;
        return differing;
      }
      differing = cells_differing(*shot, screen, glyphs_);
      if (further) {
        for (const CellPosition& cell : further(*shot)) differing.push_back(cell);
      }
      if (differing.empty()) break;
      pause(0.1);
    }
    return differing;
  }

  std::unique_ptr<XDisplay> display_;
  std::vector<PsfFont> fonts_;
  Cp437Glyphs glyphs_;
  std::filesystem::path directory_;
};

}  // namespace kavra::testing
