#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine_input.h"
#include "take/output_file.h"

namespace kavra {

// Records the input of a live take as a script for `kavra --script` (--record): the time of
// day at the start, then each key, button and pointer move that reached the machine, with
// the time since the previous one as a wait, to the microsecond. An input is written at
// the time the program took it, when the host's wait that applied it returned (see
// time_passed): the replay hands it over at the time the live program read. Every line goes to the
// file as soon as it is made, so a take cut short by a crash replays up to its last line.
class TakeRecorder {
 public:
  struct Start {
    double seconds_since_midnight = 0;    // the machine's time of day at host time 0
    bool keyboard_repeats_itself = true;  // false: the front-end reports each real repeat
  };

  // Writes the opening lines to `file`, newly opened; nullptr and `error` set to one line
  // when that fails.
  static std::unique_ptr<TakeRecorder> create(std::unique_ptr<OutputFile> file, const Start& start,
                                              std::string& error);

  // An input as it reached the machine (MachineInput's listener), in a host's wait.
  void input_applied(const MachineInputEvent& input);
  // A host's wait returned at host time `now_s` (no input applied later precedes it): writes
  // the inputs it applied, at that time. While a key or button is held, writes the time
  // passed as a wait too: at once after an input, then at most every kHeldTimeLine_s, so a
  // take cut before its end still gives the program a moment to see every press it holds.
  // Splits a wait in two at most, so the replay of a whole take is unchanged.
  void time_passed(double now_s);
  // The program ended at host time `end_s`: a last wait lets a replay see it end too.
  // Returns the line to report when the file could not be written whole, else "".
  std::string finish(double end_s);

  // "HH:MM:SS.uuuuuu" for the clock line.
  static std::string time_of_day(double seconds_since_midnight);
  // The script's name of the key with this make code ("z", "space", "f3"), or "" for none.
  static std::string key_name(std::uint8_t make_code);

  static constexpr double kHeldTimeLine_s = 0.1;

 private:
  explicit TakeRecorder(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  // Writes `line` at host time `host_s`, after the wait that leads to it. A key or button
  // is never written at the same microsecond as the one before, so a replay hands each of
  // them to the program in a poll of its own, as live play did.
  void line_at(double host_s, const std::string& line, bool discrete);
  // Keeps the line of an input applied at `at_s` until its wait returns.
  void take_line(double at_s, std::string line, bool discrete);
  void write(const std::string& text);

  struct Taken {
    double at_s = 0;
    std::string line;
    bool discrete = false;
  };

  std::unique_ptr<OutputFile> file_;
  std::vector<Taken> taken_;     // the lines of the wait under way
  std::int64_t written_us_ = 0;  // the script's time after its last wait
  std::int64_t last_discrete_us_ = -1;
  std::vector<std::uint8_t> held_;  // keys down, oldest first
  int buttons_down_ = 0;
  bool input_since_wait_ = false;                    // a line was written after the last wait line
  std::optional<std::pair<int, int>> pointer_cell_;  // last cell written
  std::string error_;
  bool finished_ = false;
};

}  // namespace kavra
