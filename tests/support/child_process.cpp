/*
 * Launches a program with fork and exec, then tracks it through one process id and one wait
 * status. The constructor prepares the environment and argument arrays in the parent, and the
 * child only redirects its files and execs. running() collects the exit status without blocking,
 * wait_for_exit() polls it until a deadline, and the destructor kills a child not yet collected.
 * Short commands go through popen instead and return their text.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string directories = path;
  std::size_t start = 0;
  // With PATH "/a:/b" the first entry ends at 2 and the second at 5, the string's length; start
  // then becomes 6 and the loop ends.
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

ChildProcess::ChildProcess(const Options& options) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) {
    if (value.empty()) {
      environment.erase(name);
    } else {
      environment[name] = value;
    }
  }
  std::vector<std::string> environment_texts;
  for (const auto& [name, value] : environment) environment_texts.push_back(name + "=" + value);
  // Pointers are taken only once environment_texts is complete, since a growing vector moves its
  // strings. Both arrays are built before the fork because allocating memory is not
  // async-signal-safe.
  std::vector<char*> envp;
  for (auto& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  if (options.inherited_fd >= 0) {
    const int flags = ::fcntl(options.inherited_fd, F_GETFD);
    ::fcntl(options.inherited_fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  const pid_t test_pid = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec. The child is asked to end with the
    // test, should the test crash (SIGTERM, so a server removes its sockets; the watcher the
    // tests run under kills what stays), and lives in a process group of its own.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal is not sent for a parent that ended before prctl ran; a changed parent id
    // reveals that case.
    if (::getppid() != test_pid) ::_exit(127);
    ::setpgid(0, 0);
    const int in = ::open(options.stdin_path.c_str(), O_RDONLY);
    const int out = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // A failed fork leaves -1 here, which the other methods take as never started. A failed open or
  // exec still counts as started and shows up as exit status 127.
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  // Once reaped, the process id may belong to another process, so it must not be signalled again.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> ChildProcess::wait_for_exit(double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      // The status now holds the kill, so killed_by() reports SIGKILL after a timeout.
      reaped_ = true;
      return std::nullopt;
    }
    pause(0.02);
  }
  if (pid_ <= 0 || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

pid_t parent_of(pid_t pid) {
  // Read at once: the process may end between the open and the read.
  const int file = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (file < 0) return 0;
  char text[1024];
  const ssize_t got = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (got <= 0) return 0;
  text[got] = '\0';
  // pid (name) state ppid ...: the name may hold spaces and parentheses.
  const char* close = std::strrchr(text, ')');
  char state = 0;
  long parent = 0;
  // For "12 (a) b) S 7" the last parenthesis is the one before S, so the scan reads state S and
  // parent 7.
  if (close == nullptr || std::sscanf(close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return static_cast<pid_t>(parent);
}

std::string run_command(const std::string& command, double timeout_s) {
  // timeout runs a program, not a shell assignment, so variables for the command must come through
  // env.
  const std::string line = "timeout " + std::to_string(timeout_s) + " " + command + " 2>/dev/null";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output;
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace kavra::testing
