// Idle CPU of the real kavra binary in a terminal (a pseudo-terminal) or in its window (on
// a private X server, Xvfb, driven by xdotool), with sound through SDL's disk driver: CPU
// seconds per wall second over ten seconds on the welcome screen and ten seconds in the
// play loop with no key down, first as it runs, then with the idle wait turned off
// (KAVRA_NO_IDLE_WAIT=1), which shows what a pure busy loop would cost.
//
//   idle_cpu_bench [window] [SECONDS [KAVRA_BINARY]]
//
// CPU time is read from /proc/PID/task/*/schedstat (nanoseconds on a CPU), summed over the
// process's threads; the program thread (the process's first) is also shown alone. In the
// window, the X server's own work for the window is shown on a row of its own.
// Prints markdown table rows: figure, measured, goal; in the window without Xvfb, one row
// saying so.

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/child_process.h"
#include "support/x_display.h"

namespace {

struct CpuTime {
  double program_thread_s = 0;
  double all_threads_s = 0;
};

double task_cpu_seconds(pid_t pid, const std::string& task) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + task + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  in >> on_cpu_ns;
  return static_cast<double>(on_cpu_ns) / 1e9;
}

CpuTime cpu_of(pid_t pid) {
  CpuTime time;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return time;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const double seconds = task_cpu_seconds(pid, name);
    time.all_threads_s += seconds;
    if (name == std::to_string(pid)) time.program_thread_s = seconds;
  }
  ::closedir(dir);
  return time;
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The organ's output, drained so it never blocks on a full terminal.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Drain() {
    running_ = false;
    thread_.join();
  }

 private:
  void run() {
    char buffer[65536];
    while (running_) {
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, 20) > 0 && ::read(fd_, buffer, sizeof buffer) <= 0) sleep_seconds(0.01);
    }
  }
  int fd_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// A process started by this one, found by its command name; 0 if there is none.
pid_t child_named(std::string_view name) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return 0;
  pid_t found = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // /proc/PID/stat: "PID (COMMAND) STATE PARENT ..."
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent == ::getpid() && std::string_view(stat).substr(open + 1, close - open - 1) == name) {
      found = pid;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

struct Usage {
  CpuTime welcome;  // CPU seconds per wall second
  CpuTime play;
  double welcome_server = 0;  // the X server's, in the window
  double play_server = 0;
  bool ended_cleanly = false;
};

CpuTime rate(const CpuTime& before, const CpuTime& after, double wall_s) {
  return {(after.program_thread_s - before.program_thread_s) / wall_s,
          (after.all_threads_s - before.all_threads_s) / wall_s};
}

// The CPU rates of `pid` over `seconds`; also of `server` into `server_rate`, if given.
CpuTime measure(pid_t pid, double seconds, pid_t server = 0, double* server_rate = nullptr) {
  const CpuTime before = cpu_of(pid);
  const CpuTime server_before = server > 0 ? cpu_of(server) : CpuTime{};
  const auto start = std::chrono::steady_clock::now();
  sleep_seconds(seconds);
  const CpuTime after = cpu_of(pid);
  const CpuTime server_after = server > 0 ? cpu_of(server) : CpuTime{};
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (server_rate != nullptr) {
    *server_rate = rate(server_before, server_after, wall).all_threads_s;
  }
  return rate(before, after, wall);
}

Usage run_in_terminal(const char* binary, bool idle_wait, double seconds) {
  Usage usage;
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return usage;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (idle_wait) {
      unsetenv("KAVRA_NO_IDLE_WAIT");
    } else {
      setenv("KAVRA_NO_IDLE_WAIT", "1", 1);
    }
    ::execl(binary, binary, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  {
    Drain drain(master);
    sleep_seconds(1.5);  // start-up: the terminal query times out, the welcome screen shows
    usage.welcome = measure(pid, seconds);
    const char space = ' ';
    if (::write(master, &space, 1) != 1) std::perror("write");
    sleep_seconds(1.5);  // the play screen is drawn
    usage.play = measure(pid, seconds);
    const std::string_view f3 = "\x1bOR";
    if (::write(master, f3.data(), f3.size()) < 0) std::perror("write");
    int status = 0;
    for (int waited = 0; waited < 100; ++waited) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        usage.ended_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        break;
      }
      sleep_seconds(0.1);
    }
    if (!usage.ended_cleanly && ::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
  ::close(master);
  return usage;
}

// The binary in its window on `display`: the welcome screen, then space for the play loop,
// then F3, each key sent to the focused window by xdotool.
Usage run_in_window(const char* binary, bool idle_wait, double seconds,
                    const kavra::testing::XDisplay& display) {
  Usage usage;
  kavra::testing::ChildProcess::Options options;
  options.arguments = {binary, "--window"};
  options.environment = {{"DISPLAY", display.name()},
                         {"WAYLAND_DISPLAY", ""},
                         {"SDL_VIDEODRIVER", ""},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", "/dev/null"},
                         {"KAVRA_NO_IDLE_WAIT", idle_wait ? "" : "1"}};
  kavra::testing::ChildProcess kavra(options);
  if (!kavra.started()) return usage;
  const unsigned long window = display.wait_for_window("KAVRA", 15.0);
  if (window == 0) {
    std::fprintf(stderr, "idle_cpu_bench: the window did not appear\n");
    return usage;
  }
  display.xdotool("windowfocus --sync " + std::to_string(window));
  sleep_seconds(1.5);  // the welcome screen shows
  const pid_t server = child_named("Xvfb");
  usage.welcome = measure(kavra.pid(), seconds, server, &usage.welcome_server);
  display.xdotool("key space");
  sleep_seconds(1.5);  // the play screen is drawn
  usage.play = measure(kavra.pid(), seconds, server, &usage.play_server);
  display.xdotool("key F3");
  usage.ended_cleanly = kavra.wait_for_exit(10.0) == 0;
  return usage;
}

std::string percent(const CpuTime& time) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f%% (program thread %.2f%%)", 100 * time.all_threads_s,
                100 * time.program_thread_s);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool in_window = argc > 1 && std::string_view(argv[1]) == "window";
  if (in_window) {
    --argc;
    ++argv;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
#ifdef KAVRA_BINARY
  const char* binary = argc > 2 ? argv[2] : KAVRA_BINARY;
#else
  if (argc < 3) {
    std::fprintf(stderr, "usage: idle_cpu_bench [window] SECONDS KAVRA_BINARY\n");
    return 2;
  }
  const char* binary = argv[2];
#endif
  Usage idle;
  Usage busy;
  const char* where = "";
  if (in_window) {
    const kavra::testing::XDisplay display;
    if (!display.ok()) {
      std::fprintf(stderr, "idle_cpu_bench: %s\n", display.problem().c_str());
      std::printf("| idle CPU of one core, window | skipped: no Xvfb | < 1%% |\n");
      return 0;
    }
    idle = run_in_window(binary, true, seconds, display);
    busy = run_in_window(binary, false, seconds, display);
    where = "window, ";
  } else {
    idle = run_in_terminal(binary, true, seconds);
    busy = run_in_terminal(binary, false, seconds);
  }
  std::printf("| idle CPU of one core, %swelcome screen (%.0f s) | %s | < 1%% |\n", where, seconds,
              percent(idle.welcome).c_str());
  std::printf("| idle CPU of one core, %splay loop, no key down (%.0f s) | %s | < 1%% |\n", where,
              seconds, percent(idle.play).c_str());
  std::printf(
      "| the same with the idle wait off (KAVRA_NO_IDLE_WAIT=1)%s welcome / play loop | "
      "%.0f%% / %.0f%% | |\n",
      in_window ? ", window:" : ":", 100 * busy.welcome.all_threads_s,
      100 * busy.play.all_threads_s);
  const auto ratio = [](double busy_rate, double idle_rate) {
    return idle_rate > 0 ? busy_rate / idle_rate : 0.0;
  };
  std::printf("| busy loop over idle wait, CPU ratio%s welcome / play loop | %.0f× / %.0f× | |\n",
              in_window ? ", window:" : ":",
              ratio(busy.welcome.all_threads_s, idle.welcome.all_threads_s),
              ratio(busy.play.all_threads_s, idle.play.all_threads_s));
  if (in_window) {
    std::printf(
        "| the X server's CPU meanwhile (Xvfb, not counted above), window: welcome / play "
        "loop, idle wait / busy loop | %.2f%% / %.2f%%, %.2f%% / %.2f%% | |\n",
        100 * idle.welcome_server, 100 * idle.play_server, 100 * busy.welcome_server,
        100 * busy.play_server);
  }
  if (!idle.ended_cleanly || !busy.ended_cleanly) {
    std::fprintf(stderr, "idle_cpu_bench: kavra did not end cleanly on F3\n");
    return 1;
  }
  return 0;
}
