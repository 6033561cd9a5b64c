// The watcher every test program runs under: a test that aborts, or hangs past its deadline,
// with an X server, a JACK server and `kavra --midi` in tmux running, leaves no process and
// no file behind, and its status tells how it ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kavra::testing {
namespace {

// What the crashing test wrote down before it went wrong.
struct Started {
  bool ready = false;
  std::vector<pid_t> processes;
  std::string folder;  // its temporary folder
  std::string socket;  // the X server's socket, and the file's inode
  ino_t socket_inode = 0;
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
    if (word == "socket") report >> started.socket >> started.socket_inode;
  }
  return started;
}

bool process_exists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

struct Case {
  const char* mode;
  const char* deadline_s;
  int status;        // the watcher's
  const char* told;  // what it says on standard error
};

void PrintTo(const Case& with, std::ostream* to) {
  *to << with.mode;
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
  const std::optional<int> status = watcher.wait_for_exit(120);
  std::stringstream told;
  told << std::ifstream(error).rdbuf();
  if (status == 77) GTEST_SKIP() << "no X server or JACK server could start";
  const Started started = read_report(report);
  ASSERT_TRUE(started.ready) << told.str();
  EXPECT_EQ(status, with.status) << told.str();
  EXPECT_NE(told.str().find(with.told), std::string::npos) << told.str();
  // kavra, the pane's shell, the tmux server, Xvfb and jackd.
  EXPECT_GE(started.processes.size(), 5u);
  for (const pid_t pid : started.processes) {
    EXPECT_FALSE(process_exists(pid)) << "process " << pid << " runs on";
  }
  EXPECT_FALSE(std::filesystem::exists(started.folder)) << started.folder << " is left";
  // Another X server may have taken the display's number since: its socket is a new file.
  struct stat socket {};
  EXPECT_FALSE(::stat(started.socket.c_str(), &socket) == 0 &&
               socket.st_ino == started.socket_inode)
      << started.socket << " is left";
  std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(
    AbortedOrHung, WatchedTest,
    ::testing::Values(Case{"abort", "60", 128 + SIGABRT, "died of Aborted"},
                      Case{"hang", "15", 124, "ran past its deadline of 15 s"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace kavra::testing
