// A test program that goes wrong on purpose, for the watcher's own test: it starts what the
// end-to-end tests start (a private X server, a JACK server, and `kavra --midi` in a tmux
// server of its own), writes down what runs and where its files are, then aborts or hangs.
//
//   crashing_test abort|hang REPORT
//
// REPORT gets one line per process ("pid N"), "folder PATH" for its temporary folder and
// "socket PATH INODE SECONDS NANOSECONDS" for the X server's socket (its inode and the time
// it was made).

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "jack/organ_in_tmux.h"
#include "support/jack_midi.h"
#include "support/x_display.h"

namespace {

using kavra::testing::JackServer;
using kavra::testing::OrganInTmux;
using kavra::testing::parent_of;
using kavra::testing::XDisplay;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  std::ofstream report(argv[2]);
  report << "folder " << std::filesystem::temp_directory_path().string() << "\n";
  // Left to the end the program never reaches: nothing here cleans up after itself.
  auto* display = new XDisplay();
  auto* server = new JackServer();
  if (!display->ok() || !server->running()) return 77;
  const std::string socket = "/tmp/.X11-unix/X" + display->name().substr(1);
  struct stat socket_file {};
  if (::stat(socket.c_str(), &socket_file) != 0) return 3;
  report << "socket " << socket << " " << socket_file.st_ino << " " << socket_file.st_ctim.tv_sec
         << " " << socket_file.st_ctim.tv_nsec << "\n";
  auto* organ = new OrganInTmux("--midi --midi-api jack --no-sound");
  const pid_t kavra = organ->pid();
  if (kavra <= 0) return 3;
  // kavra, the pane's shell and the tmux server, then the test's own children (the servers).
  pid_t pid = kavra;
  for (int level = 0; level < 3 && pid > 1; ++level, pid = parent_of(pid)) {
    report << "pid " << pid << "\n";
  }
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const pid_t child = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    if (child > 0 && parent_of(child) == ::getpid()) report << "pid " << child << "\n";
  }
  report << "ready\n";
  report.close();
  if (mode == "abort") std::abort();
  for (;;) ::pause();
}
