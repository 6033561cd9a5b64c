// KAVRA at rest beside its peer, jack-keyboard (Debian's keyboard-to-MIDI program), both on
// one private JACK server (jackd -r -d dummy) and one private X server (Xvfb), run in turn
// so that both see the same machine: idle CPU at 64 and 256 frames, the terminal front-end
// in tmux, the time from exec to the window mapped, and the memory (PSS) 10 s after start.
//
//   peer_bench [SECONDS [ROUNDS [KAVRA_BINARY]]]
//
// SECONDS is each idle measurement (default 20), ROUNDS how many times each program is
// measured in turn (default 2; the figures are the means). CPU time is read from
// /proc/PID/task/*/schedstat, summed over the process's threads. The window is mapped when
// the X server tells the root window's watcher (SubstructureNotify) of a MapNotify for a
// window whose _NET_WM_PID is the started process. Prints markdown table rows: figure,
// measured against the peer with their ratio, goal; one row saying why when jack-keyboard,
// jackd, tmux or Xvfb is missing.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/jack_midi.h"
#include "support/x_display.h"

// Last: X11's headers define macros (None, Bool) that clash with ordinary names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using kavra::testing::ChildProcess;
using kavra::testing::JackServer;
using kavra::testing::XDisplay;
using Clock = std::chrono::steady_clock;

// Runs the two programs in turn under the same conditions and prints one table row per figure.
// main makes one X display for the whole run and one JACK server per period size, and hands both
// with the binary's path to the helpers as a Setting. The idle figures come from cpu_share, which
// reads a process's CPU time before and after a sleep; the start figures come from one_start,
// which times a new process against the map events that MapWatch receives. The terminal and start
// figures are taken in the 256-frame pass only, after the window's idle figures, because the
// terminal row is compared with the welcome share found there.
constexpr int kStarts = 10;        // exec to window mapped, each program
constexpr double kSettle_s = 2.0;  // after start and after a key, before measuring
constexpr double kPssAfter_s = 10.0;

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Adds up the first number of each thread's schedstat, its nanoseconds on a CPU. A process that is
// already gone has no task directory and gives 0.
double cpu_seconds(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return total;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream in(tasks + "/" + name + "/schedstat");
    // Starts at 0 because a thread can end between the listing and the open; the read then fails
    // and the thread adds nothing.
    unsigned long long on_cpu_ns = 0;
    in >> on_cpu_ns;
    total += static_cast<double>(on_cpu_ns) / 1e9;
  }
  ::closedir(dir);
  return total;
}

// The share of one core `pid` takes over `seconds`.
double cpu_share(pid_t pid, double seconds) {
  const double before = cpu_seconds(pid);
  const Clock::time_point start = Clock::now();
  sleep_seconds(seconds);
  const double after = cpu_seconds(pid);
  // Divides by the time that really passed, since a sleep can run longer than asked. With 0.1 s of
  // CPU time over 20 s the share is 0.005, which main prints as 0.5 %. Several busy threads can
  // take it above 1.
  return (after - before) / std::chrono::duration<double>(Clock::now() - start).count();
}

// smaps_rollup holds the totals over all mappings, in kB, so a Pss line of 2048 gives 2.0. Returns
// 0 when the file cannot be read or has no such line.
double pss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    // A prefix test: the colon keeps out the Pss_ lines that split the total up. The number is
    // read from behind those four characters, and atof skips the padding.
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024.0;
  }
  return 0;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Takes its own copy because it sorts. An even count averages the two middle values: 10, 20, 30
// and 50 give 25.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Watches the root window of `display` for top-level windows being mapped.
class MapWatch {
 public:
  // A display that does not open leaves a null pointer. The other methods use it unchecked, so
  // ok() has to be asked first.
  explicit MapWatch(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    // Waits until the server has handled the selection, so that a window mapped by a program
    // started right afterwards is reported.
    XSync(display_, False);
  }
  ~MapWatch() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;
  bool ok() const { return display_ != nullptr; }

  // Forgets the events so far.
  void drain() {
    // The round trip first fetches what the server has already sent, so late events of the
    // previous start are in the queue and get thrown away with the rest.
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  // When a window of `pid` is mapped, waiting at most `timeout_s`.
  std::optional<Clock::time_point> mapped(pid_t pid, double timeout_s) {
    const Clock::time_point give_up = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(timeout_s));
    while (Clock::now() < give_up) {
      // The queue has to be empty before the poll below: events Xlib has already read no longer
      // make the socket readable, and the poll would sleep past them.
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Taken before owner() asks the server for the property, so that round trip is not counted
        // as start time.
        const Clock::time_point at = Clock::now();
        if (event.type == MapNotify && owner(event.xmap.window) == pid) return at;
      }
      // Wakes as soon as the server sends something. The 50 ms limit is there to look at the
      // deadline again, so giving up can come that much late.
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

 private:
  // Returns 0 for a window without a usable _NET_WM_PID, which matches no started process, so
  // mapped() goes on waiting.
  pid_t owner(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
      // Xlib hands out 32-bit properties as an array of longs, 8 bytes each on 64-bit Linux, hence
      // the cast through unsigned long.
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  Display* display_;
  Atom pid_atom_ = 0;
};

// Refers to the display and the server without owning them; both must outlive it. main builds it
// inside the loop, after both.
struct Setting {
  const XDisplay& display;
  const JackServer& jack;
  std::string kavra;
};

// Shared by both programs, so they reach the same display and JACK server. JACK_NO_START_SERVER
// keeps the JACK library from launching a server of its own.
std::map<std::string, std::string> environment(const Setting& setting) {
  return {{"DISPLAY", setting.display.name()},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"JACK_DEFAULT_SERVER", setting.jack.name()},
          {"JACK_NO_START_SERVER", "1"},
          {"SDL_AUDIODRIVER", ""}};
}

std::unique_ptr<ChildProcess> start_kavra_window(const Setting& setting) {
  ChildProcess::Options options;
  options.arguments = {setting.kavra, "--window", "--midi", "--midi-api", "jack", "--no-sound"};
  options.environment = environment(setting);
  return std::make_unique<ChildProcess>(options);
}

std::unique_ptr<ChildProcess> start_jack_keyboard(const Setting& setting) {
  ChildProcess::Options options;
  options.arguments = {"jack-keyboard"};
  options.environment = environment(setting);
  return std::make_unique<ChildProcess>(options);
}

// Waits up to 10 s after the signal, so that a program shutting down does not run into the next
// measurement.
void end(ChildProcess& process) {
  if (process.running()) ::kill(process.pid(), SIGTERM);
  process.wait_for_exit(10.0);
}

// Shares of one core, not percentages. Both stay 0 when the window does not appear.
struct KavraRest {
  double welcome = 0;
  double play = 0;
};

KavraRest kavra_window_at_rest(const Setting& setting, double seconds) {
  KavraRest rest;
  auto kavra = start_kavra_window(setting);
  const unsigned long window = setting.display.wait_for_window("KAVRA", 15.0);
  if (window == 0) {
    std::fprintf(stderr, "peer_bench: KAVRA's window did not appear\n");
    end(*kavra);
    return rest;
  }
  // The keys sent below go to the window that has the focus.
  setting.display.xdotool("windowfocus --sync " + std::to_string(window));
  sleep_seconds(kSettle_s);
  rest.welcome = cpu_share(kavra->pid(), seconds);
  // Leaves the welcome screen for the play screen, so the welcome share has to be measured before
  // this.
  setting.display.xdotool("key space");
  sleep_seconds(kSettle_s);
  rest.play = cpu_share(kavra->pid(), seconds);
  setting.display.xdotool("key F3");
  if (kavra->wait_for_exit(10.0) != 0)
    std::fprintf(stderr, "peer_bench: KAVRA did not end on F3\n");
  return rest;
}

double jack_keyboard_at_rest(const Setting& setting, double seconds) {
  auto peer = start_jack_keyboard(setting);
  sleep_seconds(kSettle_s);
  const double share = cpu_share(peer->pid(), seconds);
  end(*peer);
  return share;
}

// KAVRA in tmux at rest on the welcome screen, with `arguments` and `sound_driver`.
double kavra_terminal_at_rest(const Setting& setting, const std::string& arguments,
                              const std::string& sound_driver, double seconds) {
  // A socket name with this process's number keeps the tmux server apart from the user's own and
  // from another run's.
  const std::string socket = "kavra-peer-bench-" + std::to_string(::getpid());
  // With exec the shell is replaced by env and env by the program, all under one process number,
  // so pane_pid is the program itself and not a shell around it.
  const std::string command = "exec env JACK_DEFAULT_SERVER=" + setting.jack.name() +
                              " JACK_NO_START_SERVER=1 SDL_AUDIODRIVER=" + sound_driver + " " +
                              setting.kavra + " " + arguments;
  kavra::testing::run_command("tmux -L " + socket + " -f /dev/null new-session -d -x 100 -y 30 '" +
                              command + "'");
  const pid_t pid = static_cast<pid_t>(std::atol(
      kavra::testing::run_command("tmux -L " + socket + " display -p '#{pane_pid}'").c_str()));
  double share = 0;
  // atol gives 0 when tmux printed no number; the share then stays 0, and the server is still shut
  // down below.
  if (pid > 0) {
    sleep_seconds(kSettle_s);
    share = cpu_share(pid, seconds);
  }
  kavra::testing::run_command("tmux -L " + socket + " kill-server");
  return share;
}

// Exec to window mapped, in seconds, and the PSS 10 s after start, for one start.
struct Start {
  // Stays 0 when no window was mapped within 15 s.
  double mapped_s = 0;
  double pss_mb = 0;
};

Start one_start(const Setting& setting, MapWatch& watch, bool kavra, bool with_pss) {
  Start start;
  watch.drain();
  // Taken before the process is created, so the cost of creating it counts.
  const Clock::time_point exec = Clock::now();
  auto process = kavra ? start_kavra_window(setting) : start_jack_keyboard(setting);
  const auto mapped = watch.mapped(process->pid(), 15.0);
  if (mapped) start.mapped_s = std::chrono::duration<double>(*mapped - exec).count();
  if (with_pss) {
    // Sleeps only for what is left of the ten seconds: a window mapped after 0.4 s leaves 9.6 s.
    // If the wait for the window used up its 15 s, the rest is negative and the sleep returns at
    // once.
    sleep_seconds(kPssAfter_s - std::chrono::duration<double>(Clock::now() - exec).count());
    start.pss_mb = pss_mb(process->pid());
  }
  end(*process);
  return start;
}

// The ratio is ours over the peer's, so below 1 means KAVRA takes less: 0.3 and 0.6 with " %" give
// "0.30 % against 0.60 % (0.50×)". A peer figure of 0 prints a ratio of 0.00. `decimals` does not
// affect the ratio.
std::string against(double ours, double peer, const char* unit, int decimals = 2) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*f%s against %.*f%s (%.2f×)", decimals, ours, unit, decimals,
                peer, unit, peer > 0 ? ours / peer : 0.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
#ifdef KAVRA_BINARY
  const std::string binary = argc > 3 ? argv[3] : KAVRA_BINARY;
#else
  // Without a path built in, the binary can only come from the third argument, so all three become
  // required.
  if (argc < 4) {
    std::fprintf(stderr, "usage: peer_bench SECONDS ROUNDS KAVRA_BINARY\n");
    return 2;
  }
  const std::string binary = argv[3];
#endif
  for (const char* program : {"jack-keyboard", "jackd", "tmux", "Xvfb", "xdotool"}) {
    if (!kavra::testing::on_path(program)) {
      std::printf("| KAVRA beside jack-keyboard | skipped: %s is not installed | |\n", program);
      return 0;
    }
  }
  const XDisplay display;
  if (!display.ok()) {
    std::printf("| KAVRA beside jack-keyboard | skipped: no Xvfb (%s) | |\n",
                display.problem().c_str());
    return 0;
  }
  double window_welcome_256 = 0;
  for (const int frames : {64, 256}) {
    const JackServer jack(frames);
    if (!jack.running()) {
      std::printf("| KAVRA beside jack-keyboard, %d frames | skipped: jackd did not start | |\n",
                  frames);
      continue;
    }
    const Setting setting{display, jack, binary};
    std::vector<double> welcome, play, peer;
    for (int round = 0; round < rounds; ++round) {
      // The programs alternate within each round, so a slow change in the machine's load falls on
      // both.
      peer.push_back(jack_keyboard_at_rest(setting, seconds));
      const KavraRest rest = kavra_window_at_rest(setting, seconds);
      welcome.push_back(rest.welcome);
      play.push_back(rest.play);
    }
    const double peer_share = 100 * mean(peer);
    std::printf(
        "| idle CPU of one core, %d frames, `kavra --window --midi --no-sound` against "
        "jack-keyboard (%d × %.0f s each): welcome | %s | ≤ jack-keyboard, ≤ %s %% |\n",
        frames, rounds, seconds, against(100 * mean(welcome), peer_share, " %").c_str(),
        frames == 64 ? "0.54" : "0.17");
    std::printf("| the same, play screen, no key down | %s | ≤ jack-keyboard, ≤ %s %% |\n",
                against(100 * mean(play), peer_share, " %").c_str(),
                frames == 64 ? "0.54" : "0.17");
    if (frames != 256) continue;
    window_welcome_256 = 100 * mean(welcome);

    std::vector<double> quiet, jack_sound;
    for (int round = 0; round < rounds; ++round) {
      quiet.push_back(kavra_terminal_at_rest(setting, "--no-sound", "", seconds));
      jack_sound.push_back(kavra_terminal_at_rest(setting, "", "jack", seconds));
    }
    std::printf(
        "| idle CPU of one core, terminal (tmux), welcome, `--no-sound` / sound through JACK "
        "(SDL_AUDIODRIVER=jack, %d frames) | %.2f %% / %.2f %% (%.2f× the window's %.2f %%) | "
        "≤ 0.2 %% / ≤ the window's |\n",
        frames, 100 * mean(quiet), 100 * mean(jack_sound),
        window_welcome_256 > 0 ? 100 * mean(jack_sound) / window_welcome_256 : 0.0,
        window_welcome_256);

    MapWatch watch(display.name());
    if (!watch.ok()) {
      std::printf("| exec to window mapped | skipped: the X server did not answer | |\n");
      continue;
    }
    std::vector<double> ours_mapped, peer_mapped, ours_pss, peer_pss;
    for (int i = 0; i < kStarts; ++i) {
      // Each memory reading takes ten seconds, so only the first `rounds` starts do it; with 2
      // rounds, starts 0 and 1 of the ten. More rounds than kStarts give no further readings.
      const bool with_pss = i < rounds;
      const Start peer_start = one_start(setting, watch, false, with_pss);
      const Start our_start = one_start(setting, watch, true, with_pss);
      peer_mapped.push_back(peer_start.mapped_s);
      ours_mapped.push_back(our_start.mapped_s);
      if (with_pss) {
        peer_pss.push_back(peer_start.pss_mb);
        ours_pss.push_back(our_start.pss_mb);
      }
    }
    std::printf("| exec to window mapped, median of %d | %s | ≤ jack-keyboard |\n", kStarts,
                against(1000 * median(ours_mapped), 1000 * median(peer_mapped), " ms", 0).c_str());
    std::printf(
        "| PSS 10 s after start (JACK's shared memory, about 52 MB, in both) | %s | ≤ "
        "jack-keyboard |\n",
        against(mean(ours_pss), mean(peer_pss), " MB", 1).c_str());
  }
  return 0;
}
