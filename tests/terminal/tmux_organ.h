#pragma once

// The real binary in a tmux server of the test's own, as a user meets it.

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulated_terminal.h"
#include "end_to_end_support.h"

namespace kavra::testing {

inline bool tmux_available() {
  return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

// One tmux server of our own, running the organ through a small script that records the
// terminal settings before and after, the organ's process id and its exit status.
class TmuxOrgan {
 public:
  // `arguments` go to the organ as shell words.
  TmuxOrgan(int rows, int columns, const std::string& environment = "",
            const std::string& arguments = "") {
    // The organ sees the TERM of a current tmux, which has 256 colours, unless told another.
    write_file(folder_.file("tmux.conf"),
               "set -g status off\nset -g remain-on-exit on\n"
               "set -g default-terminal tmux-256color\n");
    write_file(folder_.file("run.sh"),
               "cd \"$(dirname \"$0\")\"\n"
               "stty -g > before\n"
               "sh -c 'echo $$ > pid; exec \"$1\" " +
                   arguments +
                   "' sh \"$KAVRA\"\n"
                   "code=$?\n"
                   "stty -g > after\n"
                   "echo $code > status\n"
                   "exec sleep 600\n");
    start(rows, columns, "sh " + folder_.file("run.sh"), environment);
  }
  // An interactive shell with job control in place of the organ, for typing commands.
  struct InteractiveShell {};
  TmuxOrgan(InteractiveShell, int rows, int columns) {
    write_file(folder_.file("tmux.conf"), "set -g status off\n");
    start(rows, columns, "bash --norc --noprofile -i", "PS1=shell$\\  HISTFILE=/dev/null");
  }
  ~TmuxOrgan() { tmux("kill-server"); }

  std::string tmux(const std::string& arguments) const {
    return run_command("env -u TMUX tmux -S " + folder_.file("socket") + " -f " +
                       folder_.file("tmux.conf") + " " + arguments);
  }
  // The pane's lines, as UTF-32 so that columns count characters.
  std::vector<std::u32string> lines() const {
    std::vector<std::u32string> lines;
    std::u32string all = utf32(tmux("capture-pane -p -t organ"));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= all.size(); ++i) {
      if (i == all.size() || all[i] == U'\n') {
        lines.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    }
    return lines;
  }
  // Whether `text` stands at terminal row and column (from 1).
  bool shows(int row, int column, const std::string& text) const {
    const auto all = lines();
    if (row > static_cast<int>(all.size())) return false;
    const std::u32string& line = all[static_cast<std::size_t>(row - 1)];
    return line.size() >= static_cast<std::size_t>(column - 1) &&
           line.substr(static_cast<std::size_t>(column - 1), utf32(text).size()) == utf32(text);
  }
  bool shows_anywhere(const std::string& text) const {
    return contains(tmux("capture-pane -p -t organ"), text);
  }
  // The pane with its colours, replayed through a terminal emulator. tmux writes a colour
  // only where it changes, from one line to the next too.
  void replay_into(EmulatedTerminal& terminal) const {
    std::string captured = tmux("capture-pane -p -e -t organ");
    std::string replay = "\x1b[H";
    for (char c : captured) {
      if (c == '\n')
        replay += "\r\n";
      else
        replay += c;
    }
    terminal.feed(replay);
  }
  void keys(const std::string& keys) const { tmux("send-keys -t organ " + keys); }
  bool ended() const { return !read_file(folder_.file("status")).empty(); }
  int status() const { return std::atoi(read_file(folder_.file("status")).c_str()); }
  std::string settings_before() const { return read_file(folder_.file("before")); }
  std::string settings_after() const { return read_file(folder_.file("after")); }
  pid_t pid() const {
    return static_cast<pid_t>(std::atoi(read_file(folder_.file("pid")).c_str()));
  }
  std::string transcript() const { return read_file(folder_.file("transcript")); }
  std::string file(const std::string& name) const { return folder_.file(name); }

 private:
  void start(int rows, int columns, const std::string& program, const std::string& environment) {
    const std::string command =
        "env SDL_AUDIODRIVER=dummy KAVRA_TRANSCRIPT=" + folder_.file("transcript") +
        " KAVRA=" KAVRA_BINARY " " + environment + " " + program;
    tmux("new-session -d -s organ -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " '" + command + "'");
  }

  ScratchFolder folder_;
};

}  // namespace kavra::testing
