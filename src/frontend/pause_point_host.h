#pragma once

#include <string_view>

#include "platform/host.h"
#include "take/take_recorder.h"

namespace kavra {

// A live host as the machine sees it: the time moves on only in its waits, the machine's
// pause points, as it does for a script on virtual time. Between two waits the program reads
// the time at which the last one returned, however long its pass takes on the real clock, so
// a replay of the take, which sees each input and tick at the time written, sees what the
// live program saw (the exit's wipe is chosen by the clock the program reads as it leaves).
// Inside a wait the host's own clock is read, so input is stamped as it is applied. The
// recorder, when there is one, is told the time at each wait's end, the moment the program
// takes what the wait applied.
class PausePointHost : public Host {
 public:
  PausePointHost(Host& host, TakeRecorder* recorder)
      : host_(host), recorder_(recorder), seen_s_(host.now_s()) {}

  double now_s() override { return in_wait_ ? host_.now_s() : seen_s_; }
  void wait(MachineInput& input, double deadline_s) override {
    const Waiting waiting(in_wait_);
    host_.wait(input, deadline_s);
    seen_s_ = host_.now_s();
    if (recorder_ != nullptr) recorder_->time_passed(seen_s_);
  }
  void report_error(std::string_view message) override { host_.report_error(message); }

 private:
  // Marks a wait under way, however it is left (a host's wait may throw EndOfPlay).
  class Waiting {
   public:
    explicit Waiting(bool& flag) : flag_(flag) { flag_ = true; }
    ~Waiting() { flag_ = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    bool& flag_;
  };

  Host& host_;
  TakeRecorder* recorder_;
  double seen_s_;
  bool in_wait_ = false;
};

}  // namespace kavra
