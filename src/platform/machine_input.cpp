/*
 * Applies a front-end's key and mouse input to the emulated devices and works out when the machine
 * next changes by itself. Each input is stamped with the host time, handed to the keyboard or
 * mouse driver, then counted and reported to the listener. The devices are held by reference, so
 * they must outlive this object.
 */
#include "platform/machine_input.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/host.h"

namespace kavra {

MachineInput::MachineInput(Host& host, Keyboard& keyboard, MouseDriver& mouse,
                           const TextScreen& screen, const Clock& clock, Speaker& speaker)
    : host_(host),
      keyboard_(keyboard),
      mouse_(mouse),
      screen_(screen),
      clock_(clock),
      speaker_(speaker) {}

MachineInputEvent MachineInput::event(MachineInputEvent::Kind kind) const {
  MachineInputEvent e;
  e.kind = kind;
  e.at_s = host_.now_s();
  return e;
}

// Runs after the device has taken the input, so a listener that looks at key or button state finds
// it already updated, and the count already includes this input.
void MachineInput::took(const MachineInputEvent& e) {
  ++inputs_;
  if (listener_) listener_(e);
}

void MachineInput::press_key(std::uint8_t make_code) {
  MachineInputEvent e = event(MachineInputEvent::Kind::kPress);
  e.make_code = make_code;
  keyboard_.press(make_code, e.at_s);
  took(e);
}

void MachineInput::release_key(std::uint8_t make_code) {
  MachineInputEvent e = event(MachineInputEvent::Kind::kRelease);
  e.make_code = make_code;
  keyboard_.release(make_code, e.at_s);
  took(e);
}

void MachineInput::repeat_key(std::uint8_t make_code) {
  MachineInputEvent e = event(MachineInputEvent::Kind::kRepeat);
  e.make_code = make_code;
  keyboard_.repeat(make_code, e.at_s);
  took(e);
}

void MachineInput::release_all_keys() {
  // A copy, because each release changes which keys are held while the loop runs.
  const std::vector<std::uint8_t> held = keyboard_.held_in_order();
  for (const std::uint8_t make_code : held) release_key(make_code);
}

void MachineInput::move_mouse(int x_units, int y_units) {
  MachineInputEvent e = event(MachineInputEvent::Kind::kMouseMove);
  e.x_units = x_units;
  e.y_units = y_units;
  mouse_.move_to(x_units, y_units);
  took(e);
}

// Cells count from 1 and the column gives x: row 13, column 41 becomes x 320, y 96.
void MachineInput::move_mouse_to_cell(int row, int column) {
  move_mouse(MouseDriver::kUnitsPerCell * (column - 1), MouseDriver::kUnitsPerCell * (row - 1));
}

void MachineInput::set_mouse_button(MouseDriver::Button button, bool down) {
  MachineInputEvent e = event(MachineInputEvent::Kind::kMouseButton);
  e.button = button;
  e.down = down;
  mouse_.set_button(button, down);
  took(e);
}

bool MachineInput::mouse_button_down(MouseDriver::Button button) const {
  return button == MouseDriver::Button::kLeft ? mouse_.left_down() : mouse_.right_down();
}

// A repeat due at or before now_s counts as infinity, so the tick wins; with now_s 2.0, a repeat
// at 2.01 comes before a tick at 2.05.
double MachineInput::next_change_s(double now_s) const {
  return std::min(clock_.next_tick_s(now_s), next_repeat_s(now_s));
}

double MachineInput::next_repeat_s(double now_s) const {
  const double repeat_s = keyboard_.next_repeat_s();
  // A repeat already due is made at the next poll point; the next change is then the tick.
  return repeat_s > now_s ? repeat_s : std::numeric_limits<double>::infinity();
}

}  // namespace kavra
