#pragma once

#include <cstdint>
#include <functional>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"

namespace kavra {

class Clock;
class Host;

// One input as it reached the machine, for whoever records or watches input.
struct MachineInputEvent {
  enum class Kind : std::uint8_t {
    kPress,        // make_code went down
    kRelease,      // make_code went up
    kRepeat,       // the real keyboard repeated make_code (typematic off)
    kMouseMove,    // the pointer moved to x_units, y_units (before the driver's range)
    kMouseButton,  // button went down or up
  };
  Kind kind = Kind::kPress;
  double at_s = 0;  // host time
  std::uint8_t make_code = 0;
  int x_units = 0;
  int y_units = 0;
  MouseDriver::Button button = MouseDriver::Button::kLeft;
  bool down = false;
};

// The input API: the one entry point through which a front-end's input reaches the
// emulated PC, and everything else a front-end may touch of it (the screen to show, read
// only, and the speaker that feeds the sound card).
//
// Every input call counts itself as a change (inputs_taken()), which the machine's pacing
// reads: no front-end can forget to tell the machine that something happened, and no
// front-end reaches a subsystem past this object. Hosts get it in Host::wait; run
// functions get it from Machine::input().
class MachineInput {
 public:
  using Listener = std::function<void(const MachineInputEvent&)>;

  MachineInput(Host& host, Keyboard& keyboard, MouseDriver& mouse, const TextScreen& screen,
               const Clock& clock, Speaker& speaker);
  MachineInput(const MachineInput&) = delete;
  MachineInput& operator=(const MachineInput&) = delete;

  // --- Keyboard: physical keys by their set-1 make codes, at the host's current time ---

  void press_key(std::uint8_t make_code);
  void release_key(std::uint8_t make_code);
  // A repeat of a held key made by the user's own keyboard, for front-ends that turn the
  // emulated typematic off (MachineOptions::typematic).
  void repeat_key(std::uint8_t make_code);
  // Releases every key held, one at a time in the order they went down.
  void release_all_keys();

  // --- Mouse ---

  // Moves the pointer to driver units (8 to a text cell, 0-639 across, 0-199 down).
  void move_mouse(int x_units, int y_units);
  // Moves the pointer to the first driver unit of a text cell (row 1-25, column 1-80).
  void move_mouse_to_cell(int row, int column);
  void set_mouse_button(MouseDriver::Button button, bool down);

  // --- What a front-end may look at ---

  // Whether the BIOS keyboard buffer holds a key the program has not read yet.
  bool key_waiting() const { return keyboard_.has_key(); }
  bool key_down(std::uint8_t make_code) const { return keyboard_.is_down(make_code); }
  bool mouse_button_down(MouseDriver::Button button) const;
  // The first host time after `now_s` at which the machine changes by itself: the clock's
  // next tick or the typematic's next repeat.
  double next_change_s(double now_s) const;
  // The same without the clock's ticks: the typematic's next repeat, or +infinity.
  double next_repeat_s(double now_s) const;
  const TextScreen& screen() const { return screen_; }
  // The sound card pulls its samples from here (a headless host runs it on virtual time).
  Speaker& speaker() { return speaker_; }

  // Told of every input after it is applied (one listener; empty for none).
  void set_listener(Listener listener) { listener_ = std::move(listener); }
  // How many inputs the machine has taken; the pacing compares it between poll points.
  std::uint64_t inputs_taken() const { return inputs_; }

 private:
  void took(const MachineInputEvent& event);
  MachineInputEvent event(MachineInputEvent::Kind kind) const;

  Host& host_;
  Keyboard& keyboard_;
  MouseDriver& mouse_;
  const TextScreen& screen_;
  const Clock& clock_;
  Speaker& speaker_;
  Listener listener_;
  std::uint64_t inputs_ = 0;
};

}  // namespace kavra
