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
constexpr int kUnitsPerCell = MouseDriver::kUnitsPerCell;

std::string seconds_text(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                static_cast<long long>(us % 1'000'000));
  return text;
}

}  // namespace

std::string TakeRecorder::time_of_day(double seconds_since_midnight) {
  auto us = static_cast<long long>(std::llround(seconds_since_midnight * kMicrosecondsPerSecond));
  us = std::clamp(us, 0LL, 86'400LL * 1'000'000 - 1);
  const long long whole = us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%06lld", whole / 3600, whole / 60 % 60,
                whole % 60, us % 1'000'000);
  return text;
}

std::string TakeRecorder::key_name(std::uint8_t make_code) {
  const char character = us_layout_character(make_code, false);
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
      const char* verb = input.kind == Kind::kPress     ? "press "
                         : input.kind == Kind::kRelease ? "release "
                                                        : "repeat ";
      line_at(input.at_s, verb + name, true);
      return;
    }
    case Kind::kMouseMove: {
      const int row = std::clamp(input.y_units / kUnitsPerCell + 1, 1, TextScreen::kRows);
      const int column = std::clamp(input.x_units / kUnitsPerCell + 1, 1, TextScreen::kColumns);
      if (pointer_cell_ == std::pair{row, column}) return;
      pointer_cell_ = std::pair{row, column};
      line_at(input.at_s, "mouse " + std::to_string(row) + " " + std::to_string(column), false);
      return;
    }
    case Kind::kMouseButton: {
      const bool left = input.button == MouseDriver::Button::kLeft;
      line_at(input.at_s, input.down ? (left ? "down" : "rdown") : (left ? "up" : "rup"), true);
      return;
    }
  }
}

void TakeRecorder::line_at(double host_s, const std::string& line, bool discrete) {
  if (finished_) return;
  auto at_us =
      static_cast<std::int64_t>(std::llround(std::max(host_s, 0.0) * kMicrosecondsPerSecond));
  at_us = std::max(at_us, written_us_);
  if (discrete) {
    at_us = std::max(at_us, last_discrete_us_ + 1);
    last_discrete_us_ = at_us;
  }
  std::string text;
  if (at_us > written_us_) text = "wait " + seconds_text(at_us - written_us_) + "\n";
  written_us_ = at_us;
  text += line + "\n";
  write(text);
}

std::string TakeRecorder::finish(double end_s) {
  if (finished_) return error_;
  const auto end_us =
      static_cast<std::int64_t>(std::llround(std::max(end_s, 0.0) * kMicrosecondsPerSecond));
  const std::int64_t until_us = std::max(end_us, written_us_) + kRunOut_us;
  write("wait " + seconds_text(until_us - written_us_) + "\n");
  written_us_ = until_us;
  finished_ = true;
  return error_;
}

void TakeRecorder::write(const std::string& text) {
  if (!error_.empty()) return;
  // Straight to the system, without a buffer of our own: the line is safe once this
  // returns, whatever happens to the process afterwards.
  if (!file_->write_all(text.data(), text.size())) error_ = cannot_write(file_->path(), errno);
}

}  // namespace kavra
