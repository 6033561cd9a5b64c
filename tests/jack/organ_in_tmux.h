#pragma once

// The real binary in a tmux session of its own, for the end-to-end tests against a JACK
// server: keys sent as tmux sends them, the screen read back, the exit status, standard
// error and the terminal's settings kept in files.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {

// KAVRA in a tmux session of its own, its exit status written to a file, with the
// terminal's settings (stty -g) taken before it starts and after it ends.
class OrganInTmux {
 public:
  // With `own_pane`, kavra is the pane's own process (as when a terminal window runs it),
  // and no exit status or settings are kept. `environment` ("NAME=VALUE ...") is set for
  // kavra alone.
  explicit OrganInTmux(const std::string& options, bool own_pane = false,
                       const std::string& environment = "")
      : socket_("kavra-jack-" + std::to_string(::getpid()) + "-" + std::to_string(count_++)),
        status_path_(in_temporary_folder(socket_ + ".status")),
        error_path_(in_temporary_folder(socket_ + ".err")),
        before_path_(in_temporary_folder(socket_ + ".before")),
        after_path_(in_temporary_folder(socket_ + ".after")) {
    const std::string organ = (environment.empty() ? "" : "env " + environment + " ") + "'" +
                              KAVRA_BINARY + "' " + options + " 2>" + error_path_;
    const std::string command = own_pane ? "exec " + organ
                                         : "stty -g >" + before_path_ + "; " + organ +
                                               "; s=\\$?; stty -g >" + after_path_ +
                                               "; echo \\$s >" + status_path_;
    run_command("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 \"" + command +
                "\"");
  }
  ~OrganInTmux() {
    run_command("tmux -L " + socket_ + " kill-server");
    for (const std::string* path : {&status_path_, &error_path_, &before_path_, &after_path_}) {
      std::remove(path->c_str());
    }
  }

  void keys(const std::string& tmux_keys) const {
    run_command("tmux -L " + socket_ + " send-keys " + tmux_keys);
  }
  // The process id of kavra, the pane's own process or a child of the pane's shell, once it
  // runs; 0 when it does not within `timeout_s`. Never the shell's, which runs a moment
  // before kavra does.
  pid_t pid(double timeout_s = kPatience_s) const {
    pid_t found = 0;
    eventually(
        [&] {
          const std::string pane = run_command("tmux -L " + socket_ + " display -p '#{pane_pid}'");
          for (const std::string& candidate : {pane, run_command("pgrep -P " + pane)}) {
            const auto id = static_cast<pid_t>(std::atol(candidate.c_str()));
            if (id > 0 && runs_kavra(id)) found = id;
          }
          return found > 0;
        },
        timeout_s);
    return found;
  }
  // Sends kavra `signal_number`; false when kavra is not running. A process id of 0 or -1,
  // which would signal the test's own process group or every process, never reaches kill.
  bool send_signal(int signal_number) const {
    const pid_t id = pid();
    return id > 0 && ::kill(id, signal_number) == 0;
  }
  void kill_server() const { run_command("tmux -L " + socket_ + " kill-server"); }
  // Closes the session as a user does: tmux hangs up its pane's processes and its terminal.
  void kill_session() const { run_command("tmux -L " + socket_ + " kill-session"); }
  // The screen with its colours, as tmux shows it.
  std::string screen() const { return run_command("tmux -L " + socket_ + " capture-pane -e -p"); }
  // Waits until the screen's text shows `part`; whether it did within `timeout_s`.
  bool wait_for_text(const std::string& part, double timeout_s = kPatience_s) const {
    return eventually(
        [&] { return contains(run_command("tmux -L " + socket_ + " capture-pane -p"), part); },
        timeout_s);
  }
  // The exit status once kavra has ended, within `timeout_s`.
  std::optional<int> wait_for_exit(double timeout_s) const {
    for (double waited = 0; waited < timeout_s; waited += 0.05) {
      const std::string status = read_file(status_path_);
      if (!status.empty()) return std::atoi(status.c_str());
      pause(0.05);
    }
    return std::nullopt;
  }
  std::string error_output() const { return read_file(error_path_); }
  // The terminal's settings before kavra started and after it ended, as stty -g says.
  std::string settings_before() const { return read_file(before_path_); }
  std::string settings_after() const { return read_file(after_path_); }
  // Whether the pane shows the alternate screen now.
  bool alternate_screen() const {
    return run_command("tmux -L " + socket_ + " display -p '#{alternate_on}'") == "1\n";
  }
  // Waits until the screen is (or, with `same` false, is no longer) `screen`; whether it
  // came to that within `timeout_s`.
  bool wait_for_screen(const std::string& screen, bool same, double timeout_s) const {
    for (double waited = 0; waited < timeout_s; waited += 0.05) {
      if ((this->screen() == screen) == same) return true;
      pause(0.05);
    }
    return false;
  }

 private:
  // Whether the process `id` runs the binary under test.
  static bool runs_kavra(pid_t id) {
    std::error_code error;
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
    return !error && std::filesystem::equivalent(program, KAVRA_BINARY, error) && !error;
  }

  static std::string in_temporary_folder(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
  }

  static inline int count_ = 0;
  std::string socket_;
  std::string status_path_;
  std::string error_path_;
  std::string before_path_;
  std::string after_path_;
};

}  // namespace kavra::testing
