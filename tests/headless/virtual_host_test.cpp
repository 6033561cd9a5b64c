// The headless host's timeline, in process: how waits move virtual time, when scripted
// actions reach the machine, and how the run ends.

#include "frontend/replay/virtual_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "frontend/replay/script.h"
#include "frontend/transcript.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace kavra::headless {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A host on a parsed script, its machine, and a transcript collected in a temporary file
// (a file, so that what a death test's child wrote can be read afterwards).
class VirtualHostTest : public ::testing::Test {
 protected:
  void load(const char* script_text) {
    parsed_ = parse_script(script_text);
    ASSERT_TRUE(parsed_.ok()) << parsed_.error->message;
    path_ = ::testing::TempDir() + "kavra_virtual_host_XXXXXX";
    const int fd = mkstemp(path_.data());
    ASSERT_GE(fd, 0);
    out_ = fdopen(fd, "w");
    transcript_ = std::make_unique<Transcript>(out_);
    host_ = std::make_unique<VirtualHost>(parsed_.script, *transcript_);
    machine_ = std::make_unique<Machine>(*host_, MachineOptions{});
  }

  void TearDown() override {
    if (machine_) machine_->speaker().set_listener(nullptr);
    machine_.reset();
    if (out_ != nullptr) std::fclose(out_);
    if (!path_.empty()) std::remove(path_.c_str());
  }

  // Waits until virtual time reaches `at_s`, as a program polling with that deadline would
  // (waits stop at each clock tick on the way).
  void run_to(double at_s) {
    while (host_->now_s() < at_s) host_->wait(machine_->input(), at_s);
  }

  std::string transcript_text() {
    std::fflush(out_);
    return file_text(path_);
  }

  ScriptParse parsed_;
  std::string path_;
  std::FILE* out_ = nullptr;
  std::unique_ptr<Transcript> transcript_;
  std::unique_ptr<VirtualHost> host_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(VirtualHostTest, AWaitStopsAtTheNextActionAndAppliesIt) {
  load("wait 0.5\npress z\nwait 0.25\nrelease z\nwait 10\n");
  const std::uint8_t z = scan::kZ;
  while (host_->now_s() < 0.5) host_->wait(machine_->input(), 100.0);
  EXPECT_DOUBLE_EQ(host_->now_s(), 0.5);
  EXPECT_TRUE(machine_->keyboard().is_down(z));
  run_to(0.6);
  EXPECT_DOUBLE_EQ(host_->now_s(), 0.6);
  EXPECT_TRUE(machine_->keyboard().is_down(z));
  while (host_->now_s() < 0.75) host_->wait(machine_->input(), 100.0);
  EXPECT_DOUBLE_EQ(host_->now_s(), 0.75);
  EXPECT_FALSE(machine_->keyboard().is_down(z));
}

TEST_F(VirtualHostTest, AWaitStopsAtEachClockTickAndAutoRepeat) {
  load("press z\nwait 10\n");
  const Clock& clock = machine_->time_of_day();
  host_->wait(machine_->input(), 100.0);
  EXPECT_EQ(host_->now_s(), clock.next_tick_s(0));
  // Polling without waiting moves on by the least step, but never past a tick or a repeat.
  run_to(0.4999);
  while (host_->now_s() < Keyboard::kRepeatDelay_s) host_->wait(machine_->input(), 0);
  EXPECT_DOUBLE_EQ(host_->now_s(), Keyboard::kRepeatDelay_s);
  const double tick = clock.next_tick_s(host_->now_s());
  while (host_->now_s() < tick) host_->wait(machine_->input(), 0);
  EXPECT_EQ(host_->now_s(), tick);
}

TEST_F(VirtualHostTest, EveryWaitMovesTimeOnByAtLeastAMicrosecond) {
  load("wait 1\n");
  host_->wait(machine_->input(), 0.0);
  EXPECT_NEAR(host_->now_s(), 1e-6, 1e-12);
  host_->wait(machine_->input(), -5.0);
  EXPECT_NEAR(host_->now_s(), 2e-6, 1e-12);
}

TEST_F(VirtualHostTest, ActionsAtTheStartArriveAtTheFirstWaitInScriptOrder) {
  load("press lshift\npress a\nrelease lshift\nmouse 3 10\ndown\nwait 1\n");
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kA));
  host_->wait(machine_->input(), 0.0);
  EXPECT_TRUE(machine_->keyboard().is_down(scan::kA));
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kLeftShift));
  EXPECT_EQ(machine_->read_key(), "A");  // Shift was down when a went down
  EXPECT_EQ(machine_->mouse_driver().x(), 72);
  EXPECT_EQ(machine_->mouse_driver().y(), 16);
  EXPECT_TRUE(machine_->mouse_driver().left_down());
}

// How a call ended play: the EndOfPlay it threw, or nothing when it returned.
std::optional<EndOfPlay> end_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const EndOfPlay& end) {
    return end;
  }
  return std::nullopt;
}

TEST_F(VirtualHostTest, TheScriptRunningOutEndsPlayWithEnd) {
  load("wait 0.5\nscreen\n");
  const auto end = end_of([&] {
    for (int i = 0; i < 100; ++i) host_->wait(machine_->input(), 100.0);
  });
  ASSERT_TRUE(end) << "the host never ended the run";
  EXPECT_EQ(end->cause, EndOfPlay::Cause::kScriptEnded);
  EXPECT_EQ(end->status, 0);
  const std::string text = transcript_text();
  EXPECT_EQ(text.substr(0, 13), "screen 0.500\n");
  EXPECT_EQ(text.substr(text.size() - 10), "0.500 end\n");
}

TEST_F(VirtualHostTest, TheErrorReportEndsPlayWithErrorAfterTheSpeakersChanges) {
  load("wait 2\n");
  machine_->speaker().set_listener(transcript_.get());
  const auto end = end_of([&] {
    run_to(0.25);
    machine_->play("mbmlt32l1o0c");
    run_to(0.5);
    machine_->stop_sound();
    machine_->move_cursor(26, 1);
  });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndOfPlay::Cause::kErrorReport);
  EXPECT_EQ(end->status, 1);
  EXPECT_EQ(end->message, "Illegal function call");
  EXPECT_EQ(transcript_text(),
            "0.250 tone 18356\n0.500 silent\n0.500 error Illegal function call\n");
}

TEST_F(VirtualHostTest, AfterTheProgramTheRestOfTheScriptDumpsTheScreenAndIgnoresInput) {
  load("wait 0.5\npress z\nwait 1\nscreen\nwait 2\n");
  run_to(0.1);
  machine_->print("Bye", false);
  host_->finish_after_program(machine_->input());
  EXPECT_FALSE(machine_->keyboard().is_down(scan::kZ));
  const std::string text = transcript_text();
  EXPECT_EQ(text.substr(0, 24), "0.100 exit\nscreen 1.500\n");
  EXPECT_EQ(text.substr(24, 5), "|Bye ");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 77);
}

}  // namespace
}  // namespace kavra::headless
