#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/terminal/layout_table.h"

namespace kavra::terminal {

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool operator==(const Modifiers&) const = default;
};

constexpr Modifiers operator|(Modifiers a, Modifiers b) {
  return Modifiers{a.shift || b.shift, a.alt || b.alt, a.ctrl || b.ctrl};
}

inline constexpr Modifiers kNoModifiers{};
inline constexpr Modifiers kShift{.shift = true};
inline constexpr Modifiers kAlt{.alt = true};
inline constexpr Modifiers kCtrl{.ctrl = true};

enum class KeyAction : std::uint8_t { kPress, kRepeat, kRelease };

// How a key reached us: as the character it types (plain bytes, Esc-prefixed for Alt, the
// legacy function-key sequences), or as a key code of the kitty keyboard protocol.
enum class KeyForm : std::uint8_t { kLegacy, kKeyCode };

// A key of the emulated PC keyboard, as a set-1 make code, with the modifiers the terminal
// reported alongside it.
struct KeyEvent {
  std::uint8_t make_code = 0;
  Modifiers modifiers;
  KeyAction action = KeyAction::kPress;
  KeyForm form = KeyForm::kLegacy;
  bool operator==(const KeyEvent&) const = default;
};

enum class MouseButton : std::uint8_t { kLeft, kMiddle, kRight, kNone };
enum class MouseAction : std::uint8_t { kPress, kRelease, kMotion };

// A mouse report in terminal cells, counted from 1.
struct MouseEvent {
  MouseButton button = MouseButton::kNone;
  MouseAction action = MouseAction::kMotion;
  int column = 1;
  int row = 1;
  bool operator==(const MouseEvent&) const = default;
};

struct FocusEvent {
  bool focused = true;
  bool operator==(const FocusEvent&) const = default;
};

// The answer to the kitty keyboard protocol query: the flags in force.
struct KittyFlagsReply {
  int flags = 0;
  bool operator==(const KittyFlagsReply&) const = default;
};

// The answer to the primary device attributes request.
struct DeviceAttributesReply {
  bool operator==(const DeviceAttributesReply&) const = default;
};

using InputEvent =
    std::variant<KeyEvent, MouseEvent, FocusEvent, KittyFlagsReply, DeviceAttributesReply>;

// Turns the bytes a terminal sends into events. Pure: bytes and the time they arrived go
// in, events come out. Accepts the legacy key encodings of xterm, VTE, rxvt and the Linux
// console, the kitty keyboard protocol, SGR (and X10) mouse reports, focus reports and
// the replies to the queries the front-end sends. Keys the emulated keyboard lacks
// (arrows, F11, keypad) are consumed without an event. Characters become the keys that type
// them on the user's keyboard layout (US unless given another).
class InputDecoder {
 public:
  InputDecoder() = default;
  explicit InputDecoder(LayoutTable layout) : layout_(std::move(layout)) {}

  // A lone Esc is the Esc key once nothing has followed it for this long.
  static constexpr double kEscapeTimeout_s = 0.05;
  // A longer unfinished sequence is garbage and is dropped.
  static constexpr std::size_t kMaxSequenceBytes = 64;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // Decodes `bytes`, which arrived at `now_s`, appending complete events to `events`. An
  // unfinished sequence at the end waits for more bytes or for its time-out.
  void feed(std::string_view bytes, double now_s, std::vector<InputEvent>& events);
  // Completes or drops an unfinished sequence whose time-out has passed by `now_s`.
  void advance_to(double now_s, std::vector<InputEvent>& events);
  // When the unfinished sequence times out; kNever when nothing waits.
  double deadline_s() const;
  // The bytes still waiting for the rest of their sequence.
  const std::string& pending() const { return pending_; }

 private:
  void decode(std::vector<InputEvent>& events, bool flush);

  LayoutTable layout_ = LayoutTable::us();
  std::string pending_;
  double last_byte_s_ = 0;
};

}  // namespace kavra::terminal
