/*
 * Starts a program with its own environment, standard files and process group, then follows it
 * until it ends or its time is up. The constructor spawns, running() polls and records the exit
 * status, and wait_for_exit() repeats that poll up to a deadline. They share pid_, status_ and
 * reaped_: once reaped_ is set the process number may belong to another process, so it is no
 * longer waited for or killed.
 */
#include "window/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace kavra::testing {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string directories = path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    // The last directory has no colon after it, so the end is capped at the string's length. For
    // "/bin:/usr/bin" the ends are 4 and 13; start then becomes 14, past the length, and the loop
    // stops.
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

ChildProcess::ChildProcess(const Options& options) {
  // Keyed by name, so that an option replaces an inherited variable instead of adding a second
  // entry for it.
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) {
    // An empty value stands for removing the variable, so a child cannot be given one that is set
    // but empty.
    if (value.empty()) {
      environment.erase(name);
    } else {
      environment[name] = value;
    }
  }
  std::vector<std::string> environment_texts;
  for (const auto& [name, value] : environment) environment_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers reach into the strings themselves, so the vector of texts must be complete
  // first: growing it later could move them. The same holds for the arguments below.
  for (auto& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Its own process group, so a kill reaches nothing of the test's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // A descriptor marked close-on-exec would be closed when the child's program starts, so the mark
  // is taken off before the spawn.
  if (options.inherited_fd >= 0) {
    const int flags = ::fcntl(options.inherited_fd, F_GETFD);
    ::fcntl(options.inherited_fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  pid_t pid = -1;
  // The program is looked up by argv[0], so the arguments must begin with it. pid_ is set only on
  // success; the other methods take a pid_ of 0 or less as no child.
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG the call returns 0 while the child is still running, and its pid once it has
  // ended and status_ is filled in.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> ChildProcess::wait_for_exit(double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
      return std::nullopt;
    }
    Pause(0.02);
  }
  // No value can mean that the child never started, ran out of time or was ended by a signal; only
  // a normal exit gives a number.
  if (pid_ <= 0 || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

std::string RunCommand(const std::string& command, double timeout_s) {
  // The shell runs this line: 2.0 and "ls" give "timeout 2.000000 ls 2>/dev/null". Nothing is
  // quoted, so the command's own shell syntax takes effect.
  const std::string line = "timeout " + std::to_string(timeout_s) + " " + command + " 2>/dev/null";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output;
}

void Pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace kavra::testing
