#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace kavra {

// The PC keyboard as the program sees it: a bounded buffer of key texts, the keyboard
// controller's data port 60h holding the last make or break code, and the BIOS keyboard
// flag byte at 0040:0017 (bit 6 Caps Lock; bits 0-3 right Shift, left Shift, Ctrl, Alt).
//
// Front-ends report physical keys going down and up; the keyboard turns them into what
// a PC produces: a scan code on the port, and, for a key that makes one, a key text from
// the US layout, Shift, Ctrl, Alt and Caps Lock. A held key auto-repeats like a PC's
// typematic: the most recently pressed key repeats after 0.5 s, about 10.9 times a
// second, each repeat a new make code and a new key text.
class Keyboard {
 public:
  static constexpr std::size_t kBufferCapacity = 15;  // as the BIOS buffer
  static constexpr double kRepeatDelay_s = 0.5;
  static constexpr double kRepeatInterval_s = 1.0 / 10.9;
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  explicit Keyboard(Memory& memory);

  // --- Front-end side; times are host seconds ---

  // A physical key goes down. Pressing a key that is already down is ignored (the
  // keyboard makes its own repeats). This and the other key changes drop an auto-repeat
  // that fell due before `now_s` and was not made by advance_to: a key change and a
  // repeat never reach the program at one poll point.
  void press(std::uint8_t make_code, double now_s);
  // A physical key goes up: its break code goes to the port. Unknown or up keys: ignored.
  void release(std::uint8_t make_code, double now_s);
  // Every held key goes up, in the order they went down (focus lost, terminal gone).
  void release_all(double now_s);
  // Turns the keyboard's own auto-repeat off (or on again; on by default). A front-end
  // whose real keyboard repeats by itself, and which cannot tell a tap from the start of a
  // hold before the real repeat comes, turns it off and reports each real repeat.
  void set_auto_repeat(bool on);
  // The real keyboard repeated a held key: a new make code and key text, as an
  // auto-repeat makes. Ignored for keys that are not down and for modifier keys.
  void repeat(std::uint8_t make_code, double now_s);
  // Makes the auto-repeats that fall due up to `now_s`; true when it made any.
  bool advance_to(double now_s);
  // Host time of the next auto-repeat, or kNever when no key is held.
  double next_repeat_s() const;
  bool is_down(std::uint8_t make_code) const { return down_[make_code & 0x7F]; }
  // The keys down, in the order they went down.
  const std::vector<std::uint8_t>& held_in_order() const { return held_in_order_; }

  // --- Program side ---

  // One key text, or empty when none is waiting. Never waits.
  std::string read_key();
  bool has_key() const { return !buffer_.empty(); }
  // The keyboard controller's data port: the last make or break code (0 before any).
  std::uint8_t port_60h() const { return port_60h_; }

 private:
  std::uint8_t flags() const;
  void set_flag(std::uint8_t bit, bool on);
  void emit_make(std::uint8_t make_code);
  void skip_late_repeats(double now_s);
  std::string key_text(std::uint8_t make_code) const;

  Memory& memory_;
  std::array<bool, 128> down_{};
  std::vector<std::uint8_t> held_in_order_;  // keys down, oldest first
  std::deque<std::string> buffer_;
  std::uint8_t port_60h_ = 0;
  std::uint8_t repeating_ = 0;  // make code of the key that auto-repeats, 0 for none
  double next_repeat_s_ = kNever;
  bool auto_repeat_ = true;
};

}  // namespace kavra
