// Runs one test program so that nothing it starts outlives it, however it ends:
//
//   kavra_test_watch DEADLINE_S PROGRAM [ARGUMENT...]
//
// The watcher is the child subreaper of everything the test starts, so the servers that
// leave their parents (tmux's server, a daemon's double fork) are still its children. When
// the test ends (it returns, fails, crashes or is killed) or runs past DEADLINE_S (it is then
// killed, and the watcher says so), every process left is asked to end (SIGTERM, so Xvfb and
// the sound servers take their sockets with them) and killed a moment later if it has not,
// until none is left. The test's temporary files go in a folder of its own (TMPDIR, and
// TMUX_TMPDIR for tmux's sockets), removed at the end.
//
// The watcher proper runs in a child of the process started, so that killing the process
// started still ends the test and sweeps; killed itself, it takes the test with it, and the
// next watcher to start removes its folder. The status is the test's, 128 + the signal for a
// test that died of one, and 124 past the deadline.

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

constexpr char kFolderPrefix[] = "kavra-test-run-";
// How long the processes left have to end when asked, before they are killed.
constexpr std::chrono::milliseconds kGrace{3000};

using Clock = std::chrono::steady_clock;

// The processes whose parent is this one.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid > 0 && kavra::testing::parent_of(pid) == ::getpid()) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

void reap_ended() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Ends every process left under the watcher, those adopted as their parents end included.
void sweep() {
  for (;;) {
    reap_ended();
    std::vector<pid_t> left = children();
    if (left.empty()) return;
    for (const pid_t pid : left) {
      ::kill(pid, SIGTERM);
      ::kill(pid, SIGCONT);  // a stopped process takes its SIGTERM only once continued
    }
    // Only processes still its children are waited for and killed: a pid the watcher has
    // reaped may belong to another process by now.
    const auto still_left = [&left] {
      std::vector<pid_t> still;
      for (const pid_t pid : left) {
        if (kavra::testing::parent_of(pid) == ::getpid()) still.push_back(pid);
      }
      return still;
    };
    const auto give_up = Clock::now() + kGrace;
    while (Clock::now() < give_up && !still_left().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reap_ended();
    }
    for (const pid_t pid : still_left()) ::kill(pid, SIGKILL);
  }
}

bool running(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the folders of watchers that no longer run (killed before they could).
void remove_stale_folders(const std::filesystem::path& temporary) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kFolderPrefix)));
    if (owner > 0 && !running(owner)) std::filesystem::remove_all(entry.path(), error);
  }
}

// The watcher proper: runs the test (argv[2] on) and sweeps; the status main returns.
int watch(char** argv, double deadline_s, const sigset_t& taken) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("kavra_test_watch: PR_SET_CHILD_SUBREAPER");
    return 2;
  }
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  remove_stale_folders(temporary);
  std::string pattern =
      (temporary / (kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("kavra_test_watch: a temporary folder");
    return 2;
  }
  const std::string folder = pattern;

  const pid_t watcher = ::getpid();
  const pid_t test = ::fork();
  if (test == 0) {
    // Should the watcher itself be killed, the test goes with it (and its servers with it).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != watcher) ::_exit(127);
    ::sigprocmask(SIG_UNBLOCK, &taken, nullptr);
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("TMUX_TMPDIR", folder.c_str(), 1);
    ::execvp(argv[2], argv + 2);
    std::perror("kavra_test_watch: exec");
    ::_exit(127);
  }
  int status = 0;
  bool past_deadline = false;
  const auto deadline = Clock::now() + std::chrono::duration<double>(deadline_s);
  for (bool ended = test < 0; !ended;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      past_deadline = true;
      std::fprintf(stderr, "kavra_test_watch: %s ran past its deadline of %g s and was ended\n",
                   argv[2], deadline_s);
      ::kill(test, SIGKILL);
      ::waitpid(test, &status, 0);
      break;
    }
    const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec wait{static_cast<time_t>(left_ns / 1'000'000'000),
                  static_cast<long>(left_ns % 1'000'000'000)};
    const int got = ::sigtimedwait(&taken, nullptr, &wait);
    if (got == SIGTERM || got == SIGINT || got == SIGHUP) ::kill(test, got);
    // The test, or a process adopted from it, ended.
    int ended_status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &ended_status, WNOHANG)) > 0;) {
      if (pid == test) {
        status = ended_status;
        ended = true;
      }
    }
  }
  sweep();
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (test < 0) return 2;
  if (past_deadline) return 124;
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "kavra_test_watch: %s died of %s\n", argv[2],
                 ::strsignal(WTERMSIG(status)));
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kavra_test_watch DEADLINE_S PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  // The signals that end the watcher end the test first, then the sweep runs.
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal_number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&taken, signal_number);
  }
  ::sigprocmask(SIG_BLOCK, &taken, nullptr);
  // The watcher proper is a child of this process, told by its parent-death signal when this
  // one is killed: it then ends the test and sweeps.
  const pid_t outer = ::getpid();
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != outer) ::raise(SIGTERM);
    return watch(argv, std::atof(argv[1]), taken);
  }
  if (watcher < 0) return 2;
  for (;;) {
    const int got = ::sigwaitinfo(&taken, nullptr);
    if (got == SIGTERM || got == SIGINT || got == SIGHUP) ::kill(watcher, got);
    int status = 0;
    if (::waitpid(watcher, &status, WNOHANG) == watcher) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
}
