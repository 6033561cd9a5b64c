// The watcher every test program runs under: a test that aborts, or hangs past its deadline,
// or whose watcher is killed, with an X server, a JACK server and `kavra --midi` in tmux
// running, leaves no process and no file behind, and the status tells how it ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "terminal/end_to_end_support.h"

namespace kavra::testing {
namespace {

// What the crashing test wrote down before it went wrong.
struct Started {
  bool ready = false;
  std::vector<pid_t> processes;
  std::string folder;  // its temporary folder
  std::string socket;  // the X server's socket, and the file's inode and time of making
  ino_t socket_inode = 0;
  timespec socket_made{};
};

Started read_report(const std::string& path) {
  Started started;
  std::ifstream report(path);
  for (std::string word; report >> word;) {
    if (word == "ready") started.ready = true;
    if (word == "pid") {
      long pid = 0;
      report >> pid;
      started.processes.push_back(static_cast<pid_t>(pid));
    }
    if (word == "folder") report >> started.folder;
    if (word == "socket") {
      report >> started.socket >> started.socket_inode >> started.socket_made.tv_sec >>
          started.socket_made.tv_nsec;
    }
  }
  return started;
}

bool process_exists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

struct Case {
  const char* name;
  const char* mode;           // the crashing test's
  const char* deadline_s;     // the watcher's
  bool kill_watcher;          // the watcher itself is killed once the test has started everything
  std::optional<int> status;  // the watcher's exit status (none: it was killed)
  const char* told;           // what it says on standard error
};

void PrintTo(const Case& with, std::ostream* to) {
  *to << with.name;
}

class WatchedTest : public ::testing::TestWithParam<Case> {};

TEST_P(WatchedTest, LeavesNoServerOrganOrFileBehind) {
  const Case& with = GetParam();
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("kavra-watcher-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string report = (scratch / "report").string();
  const std::string error = (scratch / "stderr").string();
  ChildProcess::Options options;
  options.arguments = {KAVRA_TEST_WATCH, with.deadline_s, KAVRA_CRASHING_TEST, with.mode, report};
  options.stderr_path = error;
  ChildProcess watcher(options);
  ASSERT_TRUE(watcher.started());
  if (with.kill_watcher) {
    ASSERT_TRUE(eventually([&] { return read_report(report).ready || !watcher.running(); }));
    ::kill(watcher.pid(), SIGKILL);
  }
  const std::optional<int> status = watcher.wait_for_exit(120);
  std::stringstream told;
  told << std::ifstream(error).rdbuf();
  if (status == 77) GTEST_SKIP() << "no X server or JACK server could start";
  const Started started = read_report(report);
  ASSERT_TRUE(started.ready) << told.str();
  EXPECT_EQ(status, with.status) << told.str();
  EXPECT_NE(told.str().find(with.told), std::string::npos) << told.str();
  // kavra, the pane's shell, the tmux server, Xvfb and jackd, gone once the watcher has swept
  // (it may still be sweeping when the process started was killed).
  EXPECT_GE(started.processes.size(), 5u);
  for (const pid_t pid : started.processes) {
    EXPECT_TRUE(eventually([pid] { return !process_exists(pid); }, 10.0))
        << "process " << pid << " runs on";
  }
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(started.folder); }, 10.0))
      << started.folder << " is left";
  // Another X server may have taken the display's number since: its socket is a new file,
  // which may have the old one's inode number (ext4 hands freed ones out again), not its
  // time of making.
  struct stat socket {};
  EXPECT_FALSE(::stat(started.socket.c_str(), &socket) == 0 &&
               socket.st_ino == started.socket_inode &&
               socket.st_ctim.tv_sec == started.socket_made.tv_sec &&
               socket.st_ctim.tv_nsec == started.socket_made.tv_nsec)
      << started.socket << " is left";
  std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(
    AbortedHungOrKilled, WatchedTest,
    ::testing::Values(Case{"aborted", "abort", "60", false, 128 + SIGABRT, "died of Aborted"},
                      Case{"hung", "hang", "15", false, 124, "ran past its deadline of 15 s"},
                      Case{"watcher_killed", "hang", "60", true, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavra::testing
