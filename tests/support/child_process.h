#pragma once

// Programs the end-to-end tests start: each with its own environment and output files,
// waited for with a time limit, and ended by its own process id only.

#include <sys/types.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavra::testing {

// Whether `program` is an executable somewhere on PATH.
bool on_path(const std::string& program);

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> arguments;  // program first
    // Added to, or replacing, the test's own environment; an empty value removes it.
    std::map<std::string, std::string> environment;
    std::string stdin_path = "/dev/null";
    std::string stdout_path = "/dev/null";
    std::string stderr_path = "/dev/null";
    int inherited_fd = -1;  // a descriptor the child keeps open (for -displayfd)
  };

  explicit ChildProcess(const Options& options);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status once the child ended within `timeout_s`; nullopt when it did not (it
  // is then killed) or it died of a signal.
  std::optional<int> wait_for_exit(double timeout_s);
  // The signal the child died of once it has ended (after wait_for_exit), or 0.
  int killed_by() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// The parent of process `pid`, from /proc; 0 when it has ended (or never was).
pid_t parent_of(pid_t pid);

// Runs a short command line through the shell with a time limit; its standard output.
std::string run_command(const std::string& command, double timeout_s = 10.0);

// Sleeps `seconds`.
void pause(double seconds);

}  // namespace kavra::testing
