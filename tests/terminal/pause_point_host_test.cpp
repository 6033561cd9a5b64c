// A live take on a host whose clock runs while the program computes, as a real one does,
// replayed headless: the replay's program must end as the live one did, whatever the
// clock read between two pause points (the exit's wipe is chosen by the clock the program
// reads on its way out, and the slow wipe outlasts the take's run-out).

#include "frontend/pause_point_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "end_to_end_support.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "support/transcript_events.h"
#include "take/output_files.h"
#include "take/take_recorder.h"

namespace kavra::testing {
namespace {

// Virtual time that sleeps to the deadline or the next input in its waits, and moves on by
// `cost_s` at each reading after the first one since a wait returned, as a real clock moves
// on while the program works between two waits.
class RunningClockHost : public Host {
 public:
  explicit RunningClockHost(double cost_s) : cost_s_(cost_s) {}

  double now_s() override {
    if (!just_waited_) now_s_ += cost_s_;
    just_waited_ = false;
    return now_s_;
  }
  void wait(MachineInput& input, double deadline_s) override {
    just_waited_ = true;
    apply_due(input);
    double target_s = deadline_s;
    if (!actions_.empty()) target_s = std::min(target_s, actions_.begin()->first);
    now_s_ = std::max(now_s_, target_s);
    just_waited_ = true;
    apply_due(input);
    just_waited_ = true;
  }
  void report_error(std::string_view message) override { ADD_FAILURE() << message; }

  void at(double at_s, std::function<void(MachineInput&)> action) {
    actions_.emplace(at_s, std::move(action));
  }

 private:
  void apply_due(MachineInput& input) {
    // One input a wait, as the live hosts hand keys over.
    if (actions_.empty() || actions_.begin()->first > now_s_) return;
    auto action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action(input);
  }

  double cost_s_;
  double now_s_ = 0;
  bool just_waited_ = false;
  std::multimap<double, std::function<void(MachineInput&)>> actions_;
};

// The time of the transcript's first line about `what` ("exit", "end"), or -1.
double time_of(const std::string& transcript, const std::string& what) {
  for (const testing::TranscriptEvent& event : testing::transcript_events(transcript)) {
    if (event.what == what) return event.seconds;
  }
  return -1;
}

TEST(PausePointHost, AReplayEndsAsTheLiveTakeDidHoweverLongTheLastPassTook) {
  // F3 just before each of a dozen clock ticks, so the live pass that leaves reads the clock
  // after the tick: the replay still chooses the live wipe and ends when the live program did.
  constexpr double kStart_s = 12 * 3600.0;
  const Clock ticks(kStart_s);
  for (int step = 0; step < 12; ++step) {
    const double f3_s = ticks.next_tick_s(1.0 + step * 0.06) - 0.0005;
    ScratchFolder folder;
    std::string error;
    const std::unique_ptr<OutputFiles> files =
        OutputFiles::open({{"--record", folder.file("take.kvs")}}, {}, false, error);
    ASSERT_NE(files, nullptr) << error;
    const std::unique_ptr<TakeRecorder> recorder =
        TakeRecorder::create(files->take("--record"), {kStart_s, false}, error);
    ASSERT_NE(recorder, nullptr) << error;

    RunningClockHost clock(0.001);
    clock.at(0.5, [](MachineInput& input) { input.press_key(scan::kA); });
    clock.at(0.6, [](MachineInput& input) { input.release_key(scan::kA); });
    clock.at(f3_s, [](MachineInput& input) { input.press_key(scan::kF1 + 2); });
    PausePointHost host(clock, recorder.get());
    MachineOptions options;
    options.start_seconds_since_midnight = kStart_s;
    options.typematic = false;
    Machine machine(host, options);
    machine.input().set_listener(
        [&](const MachineInputEvent& input) { recorder->input_applied(input); });
    KavraMain(machine);
    const double live_end_s = host.now_s();
    ASSERT_EQ(recorder->finish(live_end_s), "");

    const std::string replay = run_command(
        std::string("'") + KAVRA_BINARY + "' --script '" + folder.file("take.kvs") + "'",
        kPatience_s);
    const double exit_s = time_of(replay, "exit");
    ASSERT_GE(exit_s, 0) << "F3 at " << f3_s << " s: the replay had not ended by the take's end\n"
                         << replay;
    EXPECT_NEAR(exit_s, live_end_s, 0.0015) << "F3 at " << f3_s << " s";
  }
}

}  // namespace
}  // namespace kavra::testing
