#pragma once

// A private X server (Xvfb) for the window's end-to-end tests, with xdotool to drive it.

#include <memory>
#include <string>

#include "support/child_process.h"

namespace kavra::testing {

class XDisplay {
 public:
  // Starts Xvfb on a free display number of its own choosing; check ok() after.
  XDisplay();
  // Stops the server with SIGTERM, so it cleans up after itself.
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& problem() const { return problem_; }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  // Ends the server now, as a user's session ends: its clients lose the display.
  void end_server() { stop(); }

  // xdotool with `arguments` on this display; its standard output.
  std::string xdotool(const std::string& arguments, double timeout_s = 10.0) const;
  // The id of the window titled `title`, or `title` and more after a space (the window's
  // title says so when there is no sound), once it appears within `timeout_s`; 0 if it
  // does not.
  unsigned long wait_for_window(const std::string& title, double timeout_s) const;
  // Whether no window titled as above is left within `timeout_s`, as once the X server
  // has let go of a closed program's window.
  bool wait_until_no_window(const std::string& title, double timeout_s) const;

 private:
  void stop();
  // xdotool's arguments that find the windows titled `title`, as wait_for_window takes it.
  static std::string window_search(const std::string& title);

  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  std::string problem_;
};

}  // namespace kavra::testing
