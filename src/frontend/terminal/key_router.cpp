/*
 * Sorts decoded key events: Ctrl presses of two chosen keys become requests returned to the
 * caller, and other events may append key changes to `out`. Keys with reported release are tracked
 * in down_ and down_in_order_, which press() and release() change together; the others are handed
 * to inference_. release_all() covers both paths.
 */
#include "frontend/terminal/key_router.h"

#include <algorithm>

#include "frontend/terminal/us_keys.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {

CtrlKeys CtrlKeys::us() {
  return CtrlKeys{*make_code_for_character('c'), scan::kZ};
}

CtrlKeys CtrlKeys::of(const LayoutTable& layout) {
  CtrlKeys keys = us();
  auto find = [&](char32_t letter, std::uint8_t& make_code) {
    const auto key = layout.key_for(letter);
    // A letter that needs Shift is passed over like one the layout lacks, so its US key stays.
    if (key && !key->shift) make_code = key->make_code;
  };
  find('c', keys.end);
  find('z', keys.suspend);
  return keys;
}

KeyRequest KeyRouter::route(const KeyEvent& event, double now_s, std::vector<MachineKey>& out) {
  const Modifiers& modifiers = event.modifiers;
  // Only a press without Alt can be a request, and it returns before any key state changes.
  if (event.action == KeyAction::kPress && modifiers.ctrl && !modifiers.alt) {
    if (event.make_code == ctrl_keys_.end) return KeyRequest::kEnd;
    if (event.make_code == ctrl_keys_.suspend) return KeyRequest::kSuspend;
  }

  // Both conditions matter: even in the reported tier, a key that came as plain characters brings
  // no release of its own, so its release is inferred.
  const bool reported = tier_ == KeyTier::kReported && event.form == KeyForm::kKeyCode;
  if (!reported) {
    if (event.action == KeyAction::kRelease) {
      inference_.release(event.make_code, out);
    } else if (!is_modifier_key(event.make_code)) {
      inference_.key(event.make_code, modifiers, now_s, out);
    }
    return KeyRequest::kNone;
  }

  switch (event.action) {
    case KeyAction::kPress:
      if (!is_modifier_key(event.make_code)) follow_modifiers(modifiers, out);
      press(event.make_code, out);
      break;
    case KeyAction::kRepeat:
      // A repeat for a key not marked down, such as one still held after release_all(), counts as
      // a fresh press.
      if (!down_[event.make_code]) {
        if (!is_modifier_key(event.make_code)) follow_modifiers(modifiers, out);
        press(event.make_code, out);
      } else if (!is_modifier_key(event.make_code)) {
        out.push_back(MachineKey{MachineKey::Kind::kRepeat, event.make_code});
      }
      break;
    case KeyAction::kRelease:
      release(event.make_code, out);
      break;
  }
  return KeyRequest::kNone;
}

void KeyRouter::release_all(std::vector<MachineKey>& out) {
  inference_.release_all(out);
  // Iterates over a copy because release() erases from down_in_order_.
  const std::vector<std::uint8_t> held = down_in_order_;
  for (std::uint8_t make_code : held) release(make_code, out);
}

void KeyRouter::press(std::uint8_t make_code, std::vector<MachineKey>& out) {
  // Keeps each make code in down_in_order_ at most once, so the single erase in release() is
  // enough.
  if (down_[make_code]) return;
  down_[make_code] = true;
  down_in_order_.push_back(make_code);
  out.push_back(MachineKey{MachineKey::Kind::kPress, make_code});
}

void KeyRouter::release(std::uint8_t make_code, std::vector<MachineKey>& out) {
  if (!down_[make_code]) return;
  down_[make_code] = false;
  down_in_order_.erase(std::find(down_in_order_.begin(), down_in_order_.end(), make_code));
  out.push_back(MachineKey{MachineKey::Kind::kRelease, make_code});
}

// A key's event says which modifiers are held. A modifier whose own press never came (it
// went down before play began) is pressed now; one the terminal no longer reports (its
// release was lost) goes up, so the key types what the terminal says.
void KeyRouter::follow_modifiers(Modifiers modifiers, std::vector<MachineKey>& out) {
  auto follow = [&](bool wanted, std::uint8_t left, std::uint8_t right) {
    // Either Shift satisfies the report: with right Shift down and shift wanted, nothing is
    // pressed. Once shift is no longer wanted, release() ignores the left key and lifts the right
    // one.
    const bool held = down_[left] || (right != 0 && down_[right]);
    if (wanted && !held) press(left, out);
    if (!wanted && held) {
      release(left, out);
      if (right != 0) release(right, out);
    }
  };
  follow(modifiers.shift, scan::kLeftShift, scan::kRightShift);
  follow(modifiers.ctrl, scan::kCtrl, 0);
  follow(modifiers.alt, scan::kAlt, 0);
}

}  // namespace kavra::terminal
