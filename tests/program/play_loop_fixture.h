#pragma once

// Runs the play loop on virtual time over a drawn keyboard and the two lights, with keys
// and the mouse scheduled as actions, and records what the note player and the speaker
// were told.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "platform/speaker.h"
#include "program/kavra/kavra.h"
#include "program/mouse/mouse.h"
#include "support/test_host.h"

namespace kavra::testing {

constexpr std::uint8_t kF3 = scan::kF1 + 2;
// Clock readings step by a tick, so a press is dated up to a tick before it happened.
constexpr double kTick_s = Clock::kTick_s;
constexpr std::uint8_t kKeyDrawn = 0x0F;     // 15 on 0
constexpr std::uint8_t kNaturalMark = 0x07;  // 7 on 0
constexpr std::uint8_t kSharpMark = 0x6F;    // 15 on 6
constexpr std::uint8_t kRedLit = 12, kGreenLit = 10, kLightDark = 8;

struct SpeakerChange {
  double at_s;
  std::optional<std::uint16_t> divisor;  // nullopt: silence
};

class SpeakerLog : public SpeakerListener {
 public:
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    changes.push_back({static_cast<double>(frame) / Speaker::kSampleRate_hz, divisor});
  }
  std::vector<SpeakerChange> changes;
};

class PlayLoopFixture : public ::testing::Test {
 protected:
  explicit PlayLoopFixture(MachineOptions options = {}) : host(60.0), machine(host, options) {
    machine.speaker().set_listener(&speaker_log);
    machine.set_music_listener([this](std::string_view music) { plays.emplace_back(music); });
    draw_keyboard_and_lights();
  }
  ~PlayLoopFixture() override { machine.speaker().set_listener(nullptr); }

  // The organ keyboard on rows 15 to 18 (natural keys at the even columns 6 to 76, black
  // keys right of them) and both lights lit, as the play screen leaves them.
  void draw_keyboard_and_lights() {
    machine.set_colours(15, 0);
    const std::string letters = "cdefgab";
    for (int column = 6; column <= 76; column += 2) {
      const char letter = letters[static_cast<std::size_t>((column - 6) / 2 % 7)];
      const bool noBlackKey = letter == 'e' || letter == 'b';
      for (int row = 15; row <= 18; ++row) {
        machine.move_cursor(row, column);
        const bool upper = row <= 16;
        machine.print(cp437(upper && !noBlackKey ? "█ " : "█▌"));
      }
    }
    machine.set_colours(kGreenLit, 0);
    machine.move_cursor(13, 74);
    machine.print("\x16");
    machine.set_colours(kRedLit, 0);
    machine.move_cursor(13, 76);
    machine.print("\x16");
    machine.set_colours(7, 0);
  }

  void at(double at_s, std::function<void(MachineInput&)> action) {
    host.at(at_s, std::move(action));
  }
  void press(double at_s, std::uint8_t make_code) {
    at(at_s, [make_code](MachineInput& m) { m.press_key(make_code); });
  }
  void release(double at_s, std::uint8_t make_code) {
    at(at_s, [make_code](MachineInput& m) { m.release_key(make_code); });
  }
  // A key pressed and released again after `held_s`.
  void tap(double at_s, std::uint8_t make_code, double held_s = 0.05) {
    press(at_s, make_code);
    release(at_s + held_s, make_code);
  }
  void move_mouse(double at_s, int row, int column) {
    at(at_s, [row, column](MachineInput& m) { m.move_mouse_to_cell(row, column); });
  }
  void button(double at_s, bool down, MouseDriver::Button button = MouseDriver::Button::kLeft) {
    at(at_s, [down, button](MachineInput& m) { m.set_mouse_button(button, down); });
  }
  // Pointer to the cell, left button down and up again 0.1 s apart.
  void click(double at_s, int row, int column) {
    move_mouse(at_s, row, column);
    button(at_s + 0.1, true);
    button(at_s + 0.2, false);
  }
  // The stored attribute of a cell at a moment of the run, read between two passes.
  std::function<int()> attribute_at(double at_s, int row, int column) {
    auto value = std::make_shared<int>(-1);
    at(at_s, [value, row, column](MachineInput& m) {
      *value = m.screen().stored(row, column).attribute;
    });
    return [value] { return *value; };
  }

  // Runs the loop to its end; F3 goes down at `f3_at_s` unless it is negative.
  void Run(double f3_at_s) {
    if (f3_at_s >= 0) press(f3_at_s, kF3);
    PlayLoop(machine, mouse);
  }

  // Host times at which the speaker fell silent.
  std::vector<double> silence_times() const {
    std::vector<double> times;
    for (const SpeakerChange& change : speaker_log.changes) {
      if (!change.divisor) times.push_back(change.at_s);
    }
    return times;
  }
  std::vector<std::uint16_t> tone_divisors() const {
    std::vector<std::uint16_t> divisors;
    for (const SpeakerChange& change : speaker_log.changes) {
      if (change.divisor) divisors.push_back(*change.divisor);
    }
    return divisors;
  }

  TestHost host;
  Machine machine;
  MouseModule mouse;
  SpeakerLog speaker_log;
  std::vector<std::string> plays;
};

}  // namespace kavra::testing
