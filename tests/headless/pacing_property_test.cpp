// The idle wait cannot change what the program does: for many seeded random scripts, the
// transcript with the machine's idle wait on is the transcript with it off (the program
// polling on virtual time without a pause, as on a PC), line for line, screens included,
// to the millisecond. The scripts reach every branch of the welcome wait and the play
// loop: keys, Shift, holds long enough to repeat, releases, clicks, drags, right clicks,
// the space bar, both lights, the exit panel, F3, and a start just before midnight.

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"

namespace kavra::headless {
namespace {

// Both runs poll this often where they do not wait. Coarser than a real PC's passes so
// the run without waits stays quick, and the same for both, so only the waits differ.
constexpr double kPass_s = 2e-5;

class ScriptMaker {
 public:
  explicit ScriptMaker(unsigned seed) : random_(seed) {}

  std::string make() {
    if (chance(0.25)) {
      // A little before midnight, so notes and time-outs run across it.
      line("clock 23:59:" + std::to_string(uniform(55, 59)) + "." +
           std::to_string(uniform(10, 99)));
    } else if (chance(0.2)) {
      line("clock " + std::to_string(uniform(10, 22)) + ":17:03.25");
    }
    welcome();
    const int steps = uniform(6, 14);
    for (int i = 0; i < steps; ++i) step();
    ending();
    return text_.str();
  }

 private:
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  void line(const std::string& text) { text_ << text << '\n'; }
  // A wait of `low` to `high` seconds, to the millisecond or finer.
  void wait(double low, double high) {
    const double seconds = std::uniform_real_distribution<double>(low, high)(random_);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "wait %.4f", seconds);
    line(buffer);
  }
  std::string pick(const std::vector<std::string>& from) {
    return from[static_cast<std::size_t>(uniform(0, static_cast<int>(from.size()) - 1))];
  }
  std::string key() {
    static const std::vector<std::string> keys = {
        "z", "x", "c", "v",  "b",  "n",  "m", ",",   ".",        "/",  "a",    "s", "d", "f",
        "g", "h", "j", "k",  "l",  ";",  "'", "q",   "w",        "e",  "r",    "t", "y", "u",
        "i", "o", "p", "[",  "]",  "1",  "2", "3",   "4",        "5",  "6",    "7", "8", "9",
        "0", "-", "=", "\\", "f1", "f2", "`", "tab", "capslock", "f4", "enter"};
    return pick(keys);
  }
  void mouse(int row, int column) {
    line("mouse " + std::to_string(row) + " " + std::to_string(column));
  }
  void mouse_somewhere() { mouse(uniform(1, 25), uniform(1, 80)); }
  void click_at(int row, int column) {
    mouse(row, column);
    wait(0, 0.1);
    line("down");
    wait(0, 0.3);
    line("up");
  }
  void red_light() { click_at(13, 76); }
  void green_light() { click_at(13, 74); }

  void welcome() {
    wait(0, 0.4);
    if (chance(0.5)) mouse_somewhere();
    if (chance(0.3)) {
      line("rdown");
      wait(0, 0.2);
      line("rup");
    }
    wait(0, 0.3);
    if (chance(0.3)) {
      // A held left button ends the welcome wait.
      mouse_somewhere();
      line("down");
      wait(0, 0.3);
      if (chance(0.5)) press_key_meanwhile();
      line("up");
    } else {
      const std::string k = chance(0.5) ? key() : "space";
      line("press " + k);
      wait(0, 0.2);
      line("release " + k);
    }
    wait(0.05, 0.5);
  }

  void press_key_meanwhile() {
    const std::string k = key();
    line("press " + k);
    wait(0, 0.1);
    line("release " + k);
    wait(0, 0.2);
  }

  void step() {
    switch (uniform(0, 13)) {
      case 0:
      case 1: {  // a tap
        const std::string k = key();
        line("press " + k);
        wait(0, 0.2);
        line("release " + k);
        break;
      }
      case 2: {  // a hold, long enough to repeat
        const std::string k = key();
        line("press " + k);
        wait(0.4, 1.8);
        line("release " + k);
        break;
      }
      case 3: {  // Shift for a sharp, released in either order
        const std::string shift = chance(0.5) ? "lshift" : "rshift";
        const std::string k = key();
        line("press " + shift);
        wait(0, 0.1);
        line("press " + k);
        wait(0, 0.8);
        if (chance(0.5)) {
          line("release " + shift);
          wait(0, 0.1);
          line("release " + k);
        } else {
          line("release " + k);
          wait(0, 0.1);
          line("release " + shift);
        }
        break;
      }
      case 4: {  // two keys overlapping
        const std::string a = key();
        const std::string b = key();
        line("press " + a);
        wait(0, 0.3);
        line("press " + b);
        wait(0, 0.3);
        line("release " + a);
        wait(0, 0.3);
        line("release " + b);
        break;
      }
      case 5:  // the space bar
        line("press space");
        wait(0, 0.1);
        line("release space");
        break;
      case 6:
        red_light();
        break;
      case 7:
        green_light();
        break;
      case 8: {  // a drag, maybe onto or off a light
        mouse_somewhere();
        line("down");
        wait(0, 0.3);
        if (chance(0.5)) press_key_meanwhile();
        if (chance(0.5)) {
          mouse(13, chance(0.5) ? 74 : 76);
        } else {
          mouse_somewhere();
        }
        wait(0, 0.3);
        line("up");
        break;
      }
      case 9:  // a right click
        mouse_somewhere();
        line("rdown");
        wait(0, 0.2);
        line("rup");
        break;
      case 10:
        line("screen");
        break;
      case 11:
        mouse_somewhere();
        break;
      default:
        break;
    }
    wait(0, 1.4);
  }

  void ending() {
    switch (uniform(0, 3)) {
      case 0:
        line("press f3");
        wait(0, 0.1);
        line("release f3");
        break;
      case 1:  // the exit panel (columns 67 to 78), or a click just beside it
        click_at(uniform(21, 25), uniform(66, 80));
        break;
      default:  // the script runs out while the organ plays
        break;
    }
    wait(0, 3.0);
    line("screen");
  }

  std::mt19937 random_;
  std::ostringstream text_;
};

std::vector<std::string> transcript_of(const Script& script, bool idle_wait, int& status) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  ScriptRunOptions options;
  options.idle_wait = idle_wait;
  options.least_step_s = kPass_s;
  status = run_script(script, options, out);
  std::fclose(out);
  std::vector<std::string> lines;
  std::istringstream text(std::string(buffer, size));
  std::free(buffer);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Seeds per test; each test takes its own range, so ctest spreads them over its jobs.
constexpr unsigned kSeedsPerShard = 12;

class PacingProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(PacingProperty, TheIdleWaitChangesNothingTheProgramDoes) {
  for (unsigned seed = GetParam() * kSeedsPerShard; seed < (GetParam() + 1) * kSeedsPerShard;
       ++seed) {
    const std::string text = ScriptMaker(seed).make();
    const ScriptParse parsed = parse_script(text);
    ASSERT_TRUE(parsed.ok()) << "seed " << seed << ", line " << parsed.error->line << ": "
                             << parsed.error->message << "\n"
                             << text;
    int waiting_status = -1, spinning_status = -1;
    const auto waiting = transcript_of(parsed.script, true, waiting_status);
    const auto spinning = transcript_of(parsed.script, false, spinning_status);
    EXPECT_EQ(waiting_status, spinning_status) << "seed " << seed;
    ASSERT_FALSE(waiting.empty());
    for (std::size_t i = 0; i < std::max(waiting.size(), spinning.size()); ++i) {
      const std::string a = i < waiting.size() ? waiting[i] : "(nothing)";
      const std::string b = i < spinning.size() ? spinning[i] : "(nothing)";
      ASSERT_EQ(a, b) << "seed " << seed << ", transcript line " << i + 1
                      << " (left: idle wait on, right: off); the script:\n"
                      << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PacingProperty, ::testing::Range(0u, 8u));

}  // namespace
}  // namespace kavra::headless
