#include "frontend/web/page_pointers.h"

#include <vector>

namespace kavra::web {

bool PagePointers::apply(MachineInput& machine, const PictureLayout& layout, Step step, int pointer,
                         Kind kind, int x, int y, double now_s) {
  if (kind == Kind::kHovering) move_mouse(machine, layout, x, y);
  if (passed_over_.count(pointer) != 0) {
    if (step == Step::kUp) passed_over_.erase(pointer);
    return false;
  }
  const auto [column, row] = cell_point_at(layout, x, y);
  std::vector<KeyChange> changes;
  // A pointer holding the mouse's button that goes down again (its other button) stays it.
  const bool keyboards = !(step == Step::kDown && button_pointer_ == pointer) &&
                         play_.step(step, pointer, machine.screen(), column, row, changes);
  if (keyboards) {
    feed_.queue(changes);
    return feed_.apply(machine, now_s);
  }
  // The mouse's, unless another pointer holds its button; a finger moves the emulated mouse
  // only while it holds the button.
  const bool holds_button = button_pointer_ == pointer;
  if (step == Step::kDown && button_pointer_ && !holds_button) {
    passed_over_.insert(pointer);
    return false;
  }
  if (kind == Kind::kTouch && (step == Step::kDown || holds_button)) {
    move_mouse(machine, layout, x, y);
  }
  if (step == Step::kMove) return false;
  if (step == Step::kDown) return press_button(machine, pointer, true);
  return holds_button && press_button(machine, pointer, false);
}

bool PagePointers::press_button(MachineInput& machine, int pointer, bool down) {
  if (down) {
    button_pointer_ = pointer;
  } else {
    button_pointer_.reset();
  }
  machine.set_mouse_button(MouseDriver::Button::kLeft, down);
  return true;
}

void PagePointers::move_mouse(MachineInput& machine, const PictureLayout& layout, int x, int y) {
  const DriverUnits units = driver_units_at(layout, x, y);
  if (mouse_units_ == units) return;
  machine.move_mouse(units.x, units.y);
  mouse_units_ = units;
}

void PagePointers::release_all() {
  std::vector<KeyChange> forgotten;  // the host releases the machine's keys
  play_.release_all(forgotten);
  button_pointer_.reset();
  passed_over_.clear();
}

}  // namespace kavra::web
