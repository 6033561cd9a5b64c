/*
 * Maps one parsed key or mouse action to the matching MachineInput call and reports whether it
 * did. The action's time is not looked at, so the caller must call this when the action is due.
 */
#include "frontend/replay/script_input.h"

namespace kavra {

bool apply_key_or_mouse_line(MachineInput& input, const ScriptAction& action) {
  using Kind = ScriptAction::Kind;
  switch (action.kind) {
    case Kind::kPress:
      input.press_key(action.make_code);
      return true;
    case Kind::kRelease:
      input.release_key(action.make_code);
      return true;
    case Kind::kRepeat:
      input.repeat_key(action.make_code);
      return true;
    case Kind::kMoveMouse:
      input.move_mouse_to_cell(action.row, action.column);
      return true;
    case Kind::kLeftDown:
    case Kind::kLeftUp:
      // Both kinds share this call; the comparison yields true for down and false for up.
      input.set_mouse_button(MouseDriver::Button::kLeft, action.kind == Kind::kLeftDown);
      return true;
    case Kind::kRightDown:
    case Kind::kRightUp:
      input.set_mouse_button(MouseDriver::Button::kRight, action.kind == Kind::kRightDown);
      return true;
    case Kind::kMidiOn:
    case Kind::kMidiOff:
    case Kind::kScreen:
      return false;
  }
  return false;
}

}  // namespace kavra
