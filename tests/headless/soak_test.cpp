// An hour of virtual play with random keys, clicks and releases, run in-process: the heap
// must not grow, no note may outlive its key by more than the organ's rules allow, and the
// keyboard on the screen must be unmarked again after the last release.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"
#include "platform/scan_codes.h"

#if defined(__SANITIZE_ADDRESS__)
#define KAVRA_SOAK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRA_SOAK_UNDER_SANITIZER 1
#endif
#endif

#ifdef KAVRA_SOAK_UNDER_SANITIZER
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kavra::headless {
namespace {

constexpr double kPlay_s = 3600;
constexpr double kWindow_s = kPlay_s / 6;  // ten minutes of the hour
constexpr double kWarmUp_s = 60;           // buffers and tables settle in the first minute
constexpr double kPlayStart_s = 0.2;       // after the welcome screen's key
// A note stops a second after its last press or repeat, seen on the 18.2 Hz clock.
constexpr double kStuckNoteLimit_s = 1.1;
constexpr std::size_t kHeapGrowthAllowed_bytes = 64 * 1024;

constexpr int kKeyboardTopRow = 15;
constexpr int kKeyboardBottomRow = 18;
constexpr int kKeyboardFirstColumn = 5;
constexpr int kKeyboardLastColumn = 77;

std::size_t heap_in_use() {
#ifdef KAVRA_SOAK_UNDER_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Every key a player might touch but F3, which ends play.
const std::vector<std::string>& soak_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> names = {
        "`",   "-",   "=",     "[",      "]",      "\\",       ";",        "'",  ",",
        ".",   "/",   "space", "lshift", "rshift", "capslock", "f1",       "f2", "f4",
        "f10", "esc", "enter", "tab",    "ctrl",   "alt",      "backspace"};
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    return names;
  }();
  return keys;
}

bool is_modifier(const std::string& key) {
  const auto make_code = make_code_for_key_name(key);
  return make_code && is_modifier_key(*make_code);
}

double as_seconds(std::int64_t us) {
  return static_cast<double>(us) / 1e6;
}

// Microseconds as a script's seconds, exactly.
std::string seconds(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                static_cast<long long>(us % 1'000'000));
  return text;
}

struct KeyHold {
  double press_s = 0;
  double release_s = 0;
};

// A seeded random hour: presses held from a blink to a couple of seconds (so some repeat),
// chords of up to three keys, left and right clicks anywhere but on the exit panel.
struct SoakScript {
  std::string text;
  std::vector<KeyHold> note_holds;  // holds of keys that can start or renew a note
  double final_press_s = 0;
  double final_dump_s = 0;
  double play_end_s = 0;
};

SoakScript make_soak_script(unsigned seed) {
  std::mt19937 random(seed);
  const auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  SoakScript s;
  std::int64_t now_us = 0;
  const auto wait_until = [&](std::int64_t us) {
    if (us > now_us) s.text += "wait " + seconds(us - now_us) + "\n";
    now_us = std::max(now_us, us);
  };
  struct Held {
    std::string key;
    std::int64_t release_us;
    std::int64_t press_us;
  };
  std::vector<Held> held;
  const auto release = [&](std::size_t index) {
    const Held h = held[index];
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
    wait_until(h.release_us);  // a click may have held the script past the release time
    s.text += "release " + h.key + "\n";
    if (!is_modifier(h.key)) s.note_holds.push_back({as_seconds(h.press_us), as_seconds(now_us)});
  };
  const auto release_due = [&](std::int64_t until_us) {
    for (;;) {
      auto next = std::min_element(held.begin(), held.end(), [](const Held& a, const Held& b) {
        return a.release_us < b.release_us;
      });
      if (next == held.end() || next->release_us > until_us) return;
      release(static_cast<std::size_t>(next - held.begin()));
    }
  };

  s.text += "press space\nrelease space\nmouse 1 1\n";
  wait_until(2'000'000);
  s.text += "screen\n";  // the unmarked keyboard, pointer out of the way
  const auto end_us = static_cast<std::int64_t>((2 + kPlay_s) * 1e6);
  while (now_us < end_us) {
    // Mostly quick playing, with pauses long enough for notes to time out.
    const bool pause = uniform(0, 4) == 0;
    const std::int64_t next_us =
        now_us + (pause ? uniform(400'000, 2'500'000) : uniform(5'000, 400'000));
    release_due(next_us);
    wait_until(next_us);
    const int choice = uniform(0, 99);
    if (choice < 85 && held.size() < 3) {
      const std::string& key = soak_keys()[static_cast<std::size_t>(
          uniform(0, static_cast<int>(soak_keys().size()) - 1))];
      const bool already_held =
          std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.key == key; });
      if (already_held) continue;
      const int hold_us = choice < 10 ? uniform(500'000, 2'500'000) : uniform(1'000, 450'000);
      s.text += "press " + key + "\n";
      held.push_back({key, now_us + hold_us, now_us});
    } else if (choice < 97) {
      int row = 0, column = 0;
      do {
        row = uniform(1, 25);
        column = uniform(1, 80);
      } while (row > 21 && row < 25 && column > 66 && column < 79);  // the exit panel
      const bool right = choice >= 95;
      s.text += "mouse " + std::to_string(row) + " " + std::to_string(column) + "\n";
      s.text += right ? "rdown\n" : "down\n";
      wait_until(now_us + uniform(1'000, 200'000));
      s.text += right ? "rup\n" : "up\n";
    }
  }
  // Let every key go, one at a time, then play one last note and look at the keyboard.
  release_due(now_us + 10'000'000);
  s.play_end_s = as_seconds(now_us);
  s.text += "mouse 1 1\n";
  wait_until(now_us + 1'500'000);
  s.final_press_s = as_seconds(now_us);
  s.text += "press q\n";
  held.push_back({"q", now_us + 100'000, now_us});
  release_due(now_us + 100'000);
  wait_until(now_us + 2'000'000);
  s.final_dump_s = as_seconds(now_us);
  s.text += "screen\npress f3\nrelease f3\n";
  wait_until(now_us + 10'000'000);
  return s;
}

// Reads the transcript as the run writes it, keeping only what the checks need, and
// samples the heap as it goes: the transcript is the one thing the run does at regular
// points of virtual time.
class SoakObserver {
 public:
  SoakObserver(double early_from_s, double late_from_s, double late_to_s)
      : early_from_s_(early_from_s), late_from_s_(late_from_s), late_to_s_(late_to_s) {
    // Everything the observer keeps is allocated up front, so the heap it samples is the
    // run's alone.
    partial_.reserve(4096);
    speaker_events.reserve(kSpeakerEventsKept);
    dumps.reserve(2);
  }

  static constexpr std::size_t kSpeakerEventsKept = 1 << 18;

  std::FILE* open() {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
      static_cast<SoakObserver*>(cookie)->take(std::string_view(data, size));
      return static_cast<ssize_t>(size);
    };
    std::FILE* stream = fopencookie(this, "w", functions);
    if (stream != nullptr) setvbuf(stream, nullptr, _IOLBF, 8192);
    return stream;
  }

  struct Event {
    double at_s;
    bool sounding;
  };
  std::vector<Event> speaker_events;  // tone and silent lines, in order
  std::vector<std::vector<std::string>> dumps;
  bool exited = false;
  std::size_t early_heap_max = 0;
  std::size_t late_heap_max = 0;
  std::size_t early_rss_max_kb = 0;
  std::size_t late_rss_max_kb = 0;

 private:
  void take(std::string_view data) {
    for (char c : data) {
      if (c != '\n') {
        partial_ += c;
        continue;
      }
      line(partial_);
      partial_.clear();
    }
  }

  void line(const std::string& text) {
    if (dump_lines_left_ > 0) {
      dumps.back().push_back(text);
      --dump_lines_left_;
      return;
    }
    if (text.starts_with("screen ")) {
      dumps.emplace_back();
      dumps.back().reserve(76);
      dump_lines_left_ = 76;
      return;
    }
    const double at_s = std::strtod(text.c_str(), nullptr);
    const std::string_view what = std::string_view(text).substr(text.find(' ') + 1);
    const bool room = speaker_events.size() < kSpeakerEventsKept;
    if (room && what.starts_with("tone ")) speaker_events.push_back({at_s, true});
    if (room && what == "silent") speaker_events.push_back({at_s, false});
    if (what == "exit") exited = true;
    sample(at_s);
  }

  void sample(double at_s) {
    if (at_s >= early_from_s_ && at_s < early_from_s_ + (late_to_s_ - late_from_s_)) {
      early_heap_max = std::max(early_heap_max, heap_in_use());
      early_rss_max_kb = std::max(early_rss_max_kb, resident_kb());
    } else if (at_s >= late_from_s_ && at_s < late_to_s_) {
      late_heap_max = std::max(late_heap_max, heap_in_use());
      late_rss_max_kb = std::max(late_rss_max_kb, resident_kb());
    }
  }

  static std::size_t resident_kb() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long size_pages = 0, resident_pages = 0;
    const int got = std::fscanf(statm, "%lu %lu", &size_pages, &resident_pages);
    std::fclose(statm);
    return got == 2 ? resident_pages * 4 : 0;
  }

  double early_from_s_, late_from_s_, late_to_s_;
  std::string partial_;
  int dump_lines_left_ = 0;
};

// The attribute rows of a dump (rows 1-25), as hex text of 160 digits each.
std::string attribute_row(const std::vector<std::string>& dump, int row) {
  return dump.at(static_cast<std::size_t>(25 + row - 1));
}

TEST(Soak, AnHourOfRandomPlayLeavesNoGrowthNoStuckNoteAndAnUnmarkedKeyboard) {
  const SoakScript soak = make_soak_script(20240601);
  const ScriptParse parsed = parse_script(soak.text);
  ASSERT_TRUE(parsed.ok()) << parsed.error->line << ": " << parsed.error->message;

  SoakObserver observer(kPlayStart_s + kWarmUp_s, soak.play_end_s - kWindow_s, soak.play_end_s);
  std::FILE* transcript = observer.open();
  ASSERT_NE(transcript, nullptr);
  ASSERT_EQ(run_script(parsed.script, ScriptRunOptions{}, transcript), 0);
  std::fclose(transcript);
  ASSERT_TRUE(observer.exited);
  ASSERT_LT(observer.speaker_events.size(), SoakObserver::kSpeakerEventsKept);

  ::testing::Test::RecordProperty("early_heap_bytes", std::to_string(observer.early_heap_max));
  ::testing::Test::RecordProperty("late_heap_bytes", std::to_string(observer.late_heap_max));
  ::testing::Test::RecordProperty("early_rss_kib", std::to_string(observer.early_rss_max_kb));
  ::testing::Test::RecordProperty("late_rss_kib", std::to_string(observer.late_rss_max_kb));
  ::testing::Test::RecordProperty("speaker_changes",
                                  std::to_string(observer.speaker_events.size()));

  // Memory: the last ten minutes hold no more than the first ten after the warm-up.
  ASSERT_GT(observer.early_heap_max, 0u);
  EXPECT_LE(observer.late_heap_max, observer.early_heap_max + kHeapGrowthAllowed_bytes)
      << "heap in use grew from " << observer.early_heap_max << " to " << observer.late_heap_max
      << " bytes";
#ifndef KAVRA_SOAK_UNDER_SANITIZER
  // AddressSanitizer holds freed memory back in quarantine, so only a plain build's
  // resident set says anything.
  EXPECT_LE(observer.late_rss_max_kb, observer.early_rss_max_kb + 1024)
      << "resident set grew from " << observer.early_rss_max_kb << " to "
      << observer.late_rss_max_kb << " KiB";
#endif

  // No stuck note: each sounding stretch ends within the limit of the last moment a key
  // was down (a press, or a hold that may repeat).
  std::vector<KeyHold> holds = soak.note_holds;
  std::sort(holds.begin(), holds.end(),
            [](const KeyHold& a, const KeyHold& b) { return a.press_s < b.press_s; });
  std::size_t next_hold = 0;
  double latest_release_s = 0;
  bool sounding = false;
  int stretches = 0;
  for (const SoakObserver::Event& event : observer.speaker_events) {
    if (event.at_s > soak.final_press_s) break;
    while (next_hold < holds.size() && holds[next_hold].press_s <= event.at_s) {
      latest_release_s = std::max(latest_release_s, holds[next_hold].release_s);
      ++next_hold;
    }
    if (sounding && !event.sounding) {
      ++stretches;
      const double key_down_until_s = std::min(latest_release_s, event.at_s);
      EXPECT_LE(event.at_s - key_down_until_s, kStuckNoteLimit_s)
          << "a note sounded on until " << event.at_s;
    }
    sounding = event.sounding;
  }
  EXPECT_GT(stretches, 1000) << "the random play should sound many notes";

  // The last note stops within the limit of its press, and nothing sounds after it.
  ASSERT_FALSE(observer.speaker_events.empty());
  const SoakObserver::Event last = observer.speaker_events.back();
  EXPECT_FALSE(last.sounding) << "the speaker still sounds at the end";
  EXPECT_GT(last.at_s, soak.final_press_s);
  EXPECT_LE(last.at_s - soak.final_press_s, kStuckNoteLimit_s);

  // The keyboard's rows read back as they did before the first key.
  ASSERT_EQ(observer.dumps.size(), 2u);
  for (int row = kKeyboardTopRow; row <= kKeyboardBottomRow; ++row) {
    const auto from = static_cast<std::size_t>(2 * (kKeyboardFirstColumn - 1));
    const auto length =
        static_cast<std::size_t>(2 * (kKeyboardLastColumn - kKeyboardFirstColumn + 1));
    EXPECT_EQ(attribute_row(observer.dumps[1], row).substr(from, length),
              attribute_row(observer.dumps[0], row).substr(from, length))
        << "keyboard row " << row << " after the last release";
  }
}

}  // namespace
}  // namespace kavra::headless
