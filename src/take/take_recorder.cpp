/*
 * Turns machine input into script text and keeps the script's clock in whole microseconds. Input
 * passes through two stages: input_applied queues a finished line in taken_, and time_passed gives
 * the queued lines their time once the host's wait returns. Both time_passed and finish go through
 * line_at, which writes the wait leading to a line and advances written_us_, the time the script
 * has reached. finish flushes what is still queued and closes the script; after it nothing more is
 * written.
 */
#include "take/take_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/scan_codes.h"
#include "platform/text_screen.h"

namespace kavra {
namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
// After the program ended, the replay runs on this long, so its end lies inside the script.
constexpr std::int64_t kRunOut_us = 100'000;
constexpr auto kHeldTimeLine_us =
    static_cast<std::int64_t>(TakeRecorder::kHeldTimeLine_s * 1'000'000);
constexpr int kUnitsPerCell = MouseDriver::kUnitsPerCell;

// Times before host time 0 count as 0; the rest round to the nearest microsecond.
std::int64_t microseconds(double seconds) {
  return static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * kMicrosecondsPerSecond));
}

// Integer arithmetic keeps every digit exact: 1'016'000 gives "1.016000". `us` must not be
// negative, since the remainder would carry a sign of its own.
std::string seconds_text(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                static_cast<long long>(us % 1'000'000));
  return text;
}

}  // namespace

std::string TakeRecorder::time_of_day(double seconds_since_midnight) {
  auto us = static_cast<long long>(std::llround(seconds_since_midnight * kMicrosecondsPerSecond));
  // Rounding can reach midnight: 86399.9999999 becomes 86'400'000'000, which the clamp turns into
  // 23:59:59.999999 rather than 24:00:00.
  us = std::clamp(us, 0LL, 86'400LL * 1'000'000 - 1);
  const long long whole = us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%06lld", whole / 3600, whole / 60 % 60,
                whole % 60, us % 1'000'000);
  return text;
}

std::string TakeRecorder::key_name(std::uint8_t make_code) {
  const char character = us_layout_character(make_code, false);
  // The space character is left out here, so that key gets its word from the table below.
  if (character > ' ' && character < 0x7F) return std::string(1, character);
  static constexpr std::array<std::string_view, 20> kNames = {
      "space", "lshift", "rshift", "ctrl", "alt", "capslock", "esc", "enter", "tab", "backspace",
      "f1",    "f2",     "f3",     "f4",   "f5",  "f6",       "f7",  "f8",    "f9",  "f10"};
  for (const std::string_view name : kNames) {
    if (make_code_for_key_name(name) == make_code) return std::string(name);
  }
  return "";
}

std::unique_ptr<TakeRecorder> TakeRecorder::create(std::unique_ptr<OutputFile> file,
                                                   const Start& start, std::string& error) {
  std::unique_ptr<TakeRecorder> recorder(new TakeRecorder(std::move(file)));
  std::string opening = "# A take recorded by kavra; replay it with: kavra --script FILE\n";
  opening += "clock " + time_of_day(start.seconds_since_midnight) + "\n";
  if (!start.keyboard_repeats_itself) opening += "autorepeat off\n";
  recorder->write(opening);
  if (!recorder->error_.empty()) {
    error = recorder->error_;
    return nullptr;
  }
  return recorder;
}

void TakeRecorder::input_applied(const MachineInputEvent& input) {
  using Kind = MachineInputEvent::Kind;
  switch (input.kind) {
    case Kind::kPress:
    case Kind::kRelease:
    case Kind::kRepeat: {
      const std::string name = key_name(input.make_code);
      if (name.empty()) return;  // a key the machine ignores too
      const auto held = std::find(held_.begin(), held_.end(), input.make_code);
      // A second press of a held key still gets its line, but held_ keeps one entry, so a single
      // release clears it.
      if (input.kind == Kind::kPress && held == held_.end()) held_.push_back(input.make_code);
      if (input.kind == Kind::kRelease && held != held_.end()) held_.erase(held);
      const char* verb = input.kind == Kind::kPress     ? "press "
                         : input.kind == Kind::kRelease ? "release "
                                                        : "repeat ";
      take_line(input.at_s, verb + name, true);
      return;
    }
    case Kind::kMouseMove: {
      const int row = std::clamp(input.y_units / kUnitsPerCell + 1, 1, TextScreen::kRows);
      const int column = std::clamp(input.x_units / kUnitsPerCell + 1, 1, TextScreen::kColumns);
      // Moves inside the cell last recorded add nothing to the script; the first move always does,
      // as pointer_cell_ starts empty.
      if (pointer_cell_ == std::pair{row, column}) return;
      pointer_cell_ = std::pair{row, column};
      take_line(input.at_s, "mouse " + std::to_string(row) + " " + std::to_string(column), false);
      return;
    }
    case Kind::kMouseButton: {
      const bool left = input.button == MouseDriver::Button::kLeft;
      // Kept from going below 0, or a release without a press would cancel out the next press and
      // time_passed would see no button held.
      buttons_down_ = std::max(0, buttons_down_ + (input.down ? 1 : -1));
      take_line(input.at_s, input.down ? (left ? "down" : "rdown") : (left ? "up" : "rup"), true);
      return;
    }
  }
}

void TakeRecorder::take_line(double at_s, std::string line, bool discrete) {
  taken_.push_back(Taken{at_s, std::move(line), discrete});
}

void TakeRecorder::time_passed(double now_s) {
  for (const Taken& taken : taken_) line_at(now_s, taken.line, taken.discrete);
  taken_.clear();
  if (finished_ || (held_.empty() && buttons_down_ == 0)) return;
  const std::int64_t now_us = microseconds(now_s);
  if (now_us <= written_us_) return;
  // With a key pressed at 1.0 and waits returning every 0.016 s, the first wait line comes at
  // 1.016 and the next not before 1.116.
  if (!input_since_wait_ && now_us - written_us_ < kHeldTimeLine_us) return;
  write("wait " + seconds_text(now_us - written_us_) + "\n");
  written_us_ = now_us;
  input_since_wait_ = false;
}

void TakeRecorder::line_at(double host_s, const std::string& line, bool discrete) {
  if (finished_) return;
  std::int64_t at_us = std::max(microseconds(host_s), written_us_);
  if (discrete) {
    // Two keys from a wait that returned at 2.0 go to 2'000'000 and 2'000'001, the second after
    // "wait 0.000001". written_us_ may thus run slightly ahead of the host, which the max above
    // absorbs.
    at_us = std::max(at_us, last_discrete_us_ + 1);
    last_discrete_us_ = at_us;
  }
  std::string text;
  // Waits are differences of rounded absolute times, so rounding errors do not add up over a long
  // take.
  if (at_us > written_us_) text = "wait " + seconds_text(at_us - written_us_) + "\n";
  written_us_ = at_us;
  input_since_wait_ = true;
  text += line + "\n";
  write(text);
}

std::string TakeRecorder::finish(double end_s) {
  if (finished_) return error_;
  // Input of a wait that ended play: the program never took it, but it went in.
  for (const Taken& taken : taken_) line_at(taken.at_s, taken.line, taken.discrete);
  taken_.clear();
  // Counted from whichever is later, the end or the last line: an end at 2.5 with the script at
  // 2.4 gives "wait 0.200000".
  const std::int64_t until_us = std::max(microseconds(end_s), written_us_) + kRunOut_us;
  write("wait " + seconds_text(until_us - written_us_) + "\n");
  written_us_ = until_us;
  finished_ = true;
  return error_;
}

void TakeRecorder::write(const std::string& text) {
  // The first failure sticks: later lines are dropped rather than written after a gap, and finish
  // returns that error.
  if (!error_.empty()) return;
  // Straight to the system, without a buffer of our own: the line is safe once this
  // returns, whatever happens to the process afterwards.
  if (!file_->write_all(text.data(), text.size())) error_ = cannot_write(file_->path(), errno);
}

}  // namespace kavra
