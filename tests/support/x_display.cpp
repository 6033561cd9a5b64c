#include "support/x_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/server_ready.h"

namespace kavra::testing {

namespace {

// The authority file of this test process's X servers: one MIT-MAGIC-COOKIE-1 of its own
// for any display. Its servers take only clients that show it, and XAUTHORITY names it for
// this process and its children, so a client started elsewhere (an X server of the same
// number that someone started by hand shares its clients out by socket) never reaches
// them, nor do the tests' clients reach another's. A process started by one that has the
// file (a death test's child) takes its parent's: it may end without removing one of its own.
class Authority {
 public:
  Authority() {
    const std::string name = "kavra-test-xauth-";
    if (const char* inherited = std::getenv("XAUTHORITY");
        inherited != nullptr &&
        std::filesystem::path(inherited).filename().string().rfind(name, 0) == 0 &&
        std::filesystem::exists(inherited)) {
      path_ = inherited;
      return;
    }
    path_ = (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
    owned_ = true;
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xFF);
    const std::string protocol = "MIT-MAGIC-COOKIE-1";
    std::string entry;
    auto field = [&entry](const std::string& bytes) {
      entry += static_cast<char>((bytes.size() >> 8) & 0xFF);
      entry += static_cast<char>(bytes.size() & 0xFF);
      entry += bytes;
    };
    entry += "\xFF\xFF";  // FamilyWild: any address, any display
    field("");
    field("");
    field(protocol);
    field(cookie);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << entry;
    ::chmod(path_.c_str(), 0600);
    ::setenv("XAUTHORITY", path_.c_str(), 1);
  }
  ~Authority() {
    if (owned_) std::remove(path_.c_str());
  }
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = false;
};

const Authority& ThisProcessAuthority() {
  static const Authority authority;
  return authority;
}

}  // namespace

XDisplay::XDisplay() {
  if (!on_path("Xvfb") || !on_path("xdotool")) {
    problem_ = "Xvfb and xdotool are needed (Debian packages xvfb and xdotool)";
    return;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    problem_ = "no pipe";
    return;
  }
  ChildProcess::Options options;
  // Xvfb writes the display number it took to -displayfd once it is ready.
  options.arguments = {"Xvfb",
                       "-displayfd",
                       std::to_string(pipe_fds[1]),
                       "-screen",
                       "0",
                       "1920x1080x24",
                       "-nolisten",
                       "tcp",
                       "-noreset",
                       "-auth",
                       ThisProcessAuthority().path()};
  options.inherited_fd = pipe_fds[1];
  server_ = std::make_unique<ChildProcess>(options);
  ::close(pipe_fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server_->started() && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(pipe_fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  ::close(pipe_fds[0]);
  if (number.empty()) {
    problem_ = "Xvfb did not start";
    server_.reset();
    return;
  }
  name_ = ":" + number;
  // The number comes once Xvfb listens; it is ready once a client's request is answered.
  const ServerAnswer answer = wait_until_answers(*server_, [this] {
    return xdotool("getdisplaygeometry", 2.0).find("1920 1080") != std::string::npos;
  });
  if (answer != ServerAnswer::kAnswered) {
    problem_ = describe_answer(answer, "Xvfb " + name_);
    name_.clear();
    stop();
  }
}

XDisplay::~XDisplay() {
  stop();
}

void XDisplay::stop() {
  if (!server_) return;
  // Asked to end, Xvfb removes its socket, so no later client finds it.
  if (server_->running()) ::kill(server_->pid(), SIGTERM);
  server_->wait_for_exit(5.0);
  server_.reset();
}

std::string XDisplay::xdotool(const std::string& arguments, double timeout_s) const {
  return run_command("env DISPLAY=" + name_ + " xdotool " + arguments, timeout_s);
}

unsigned long XDisplay::wait_for_window(const std::string& title, double timeout_s) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string found = xdotool(window_search(title), 2.0);
    if (!found.empty()) return std::strtoul(found.c_str(), nullptr, 10);
    pause(0.1);
  }
  return 0;
}

bool XDisplay::wait_until_no_window(const std::string& title, double timeout_s) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    // xdotool search says "1" as its status when nothing matches, and nothing on output.
    if (run_command("env DISPLAY=" + name_ + " xdotool " + window_search(title) +
                    " >/dev/null; echo $?") == "1\n") {
      return true;
    }
    pause(0.05);
  }
  return false;
}

std::string XDisplay::window_search(const std::string& title) {
  return "search --name '^" + title + "( .*)?$'";
}

}  // namespace kavra::testing
