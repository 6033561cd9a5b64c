#include "platform/keyboard.h"

#include <algorithm>

#include "platform/scan_codes.h"

namespace kavra {
namespace {

// Bits of the BIOS keyboard flag byte.
constexpr std::uint8_t kRightShiftBit = 0x01;
constexpr std::uint8_t kLeftShiftBit = 0x02;
constexpr std::uint8_t kCtrlBit = 0x04;
constexpr std::uint8_t kAltBit = 0x08;
constexpr std::uint8_t kCapsLockBit = 0x40;

// Second bytes of the two-byte key texts a PC BIOS makes for these combinations.
constexpr std::uint8_t kShiftF1 = 0x54;
constexpr std::uint8_t kCtrlF1 = 0x5E;
constexpr std::uint8_t kAltF1 = 0x68;
constexpr std::uint8_t kAlt1 = 0x78;  // Alt with 1..0, -, = gives 78h..83h
constexpr std::uint8_t kShiftTab = 0x0F;
constexpr std::uint8_t kCtrlTab = 0x94;
constexpr std::uint8_t kAltTab = 0xA5;
constexpr std::uint8_t kCtrl2 = 0x03;

// Returns 0 for Caps Lock as well as for ordinary keys, so releasing Caps Lock leaves its flag as
// it was; press toggles that one separately.
std::uint8_t modifier_bit(std::uint8_t code) {
  switch (code) {
    case scan::kRightShift:
      return kRightShiftBit;
    case scan::kLeftShift:
      return kLeftShiftBit;
    case scan::kCtrl:
      return kCtrlBit;
    case scan::kAlt:
      return kAltBit;
    default:
      return 0;
  }
}

bool is_letter_key(std::uint8_t code) {
  const char c = us_layout_character(code, false);
  return c >= 'a' && c <= 'z';
}

// The braces build a string of exactly two characters. The leading zero byte marks a two-byte key
// and is part of the text, not its end.
std::string extended(std::uint8_t second) {
  return std::string{'\0', static_cast<char>(second)};
}

std::string single(char c) {
  return std::string(1, c);
}

// Letters become their place in the alphabet: C gives 'c' - 'a' + 1 = 3. Combinations not handled
// here give an empty text, so they reach the port but not the buffer.
std::string ctrl_text(std::uint8_t code) {
  if (is_letter_key(code))
    return single(static_cast<char>(us_layout_character(code, false) - 'a' + 1));
  switch (code) {
    case scan::kLeftBracket:
    case scan::kEsc:
      return single('\x1b');
    case scan::kBackslash:
      return single('\x1c');
    case scan::kRightBracket:
      return single('\x1d');
    case scan::k1 + 5:  // 6
      return single('\x1e');
    case scan::kMinus:
      return single('\x1f');
    case scan::k1 + 1:  // 2
      return extended(kCtrl2);
    case scan::kEnter:
      return single('\n');
    case scan::kBackspace:
      return single('\x7f');
    case scan::kSpace:
      return single(' ');
    case scan::kTab:
      return extended(kCtrlTab);
    default:
      return {};
  }
}

std::string alt_text(std::uint8_t code) {
  if (code == scan::kSpace) return single(' ');
  if (code == scan::kTab) return extended(kAltTab);
  if (code >= scan::k1 && code <= scan::kEquals) {
    // Relies on consecutive scan codes along the digit row: the 6 key is k1 + 5, so Alt+6 gives
    // 78h + 5 = 7Dh.
    return extended(static_cast<std::uint8_t>(kAlt1 + (code - scan::k1)));
  }
  // The remaining character keys use their own scan code as the second byte.
  if (us_layout_character(code, false) != '\0') return extended(code);
  return {};
}

}  // namespace

Keyboard::Keyboard(Memory& memory) : memory_(memory) {}

// The flags live in emulated memory and have no copy here, so a program that writes this byte
// changes how the next key is read.
std::uint8_t Keyboard::flags() const {
  return memory_.read(Memory::kBiosDataSegment, Memory::kKeyboardFlagsOffset);
}

void Keyboard::set_flag(std::uint8_t bit, bool on) {
  const std::uint8_t old = flags();
  const auto updated = static_cast<std::uint8_t>(on ? (old | bit) : (old & ~bit));
  memory_.write(Memory::kBiosDataSegment, Memory::kKeyboardFlagsOffset, updated);
}

// The key text of a key going down (or repeating) with the flag byte as it is now: Alt
// before Ctrl before Shift, as the BIOS decides. Empty for keys that make none.
std::string Keyboard::key_text(std::uint8_t make_code) const {
  if (is_modifier_key(make_code)) return {};
  const std::uint8_t state = flags();
  const bool shift = (state & (kLeftShiftBit | kRightShiftBit)) != 0;
  const bool ctrl = (state & kCtrlBit) != 0;
  const bool alt = (state & kAltBit) != 0;
  const bool caps_lock = (state & kCapsLockBit) != 0;

  if (make_code >= scan::kF1 && make_code <= scan::kF10) {
    const int index = make_code - scan::kF1;
    // The index counts from F1: Shift+F3 has index 2 and gives 54h + 2 = 56h.
    if (alt) return extended(static_cast<std::uint8_t>(kAltF1 + index));
    if (ctrl) return extended(static_cast<std::uint8_t>(kCtrlF1 + index));
    if (shift) return extended(static_cast<std::uint8_t>(kShiftF1 + index));
    return extended(make_code);
  }
  if (alt) return alt_text(make_code);
  if (ctrl) return ctrl_text(make_code);
  if (make_code == scan::kTab && shift) return extended(kShiftTab);
  // Caps Lock inverts the case of letters only.
  const bool shifted = is_letter_key(make_code) ? shift != caps_lock : shift;
  const char c = us_layout_character(make_code, shifted);
  if (c == '\0') return {};
  return single(c);
}

// The port takes the make code even when the key has no text or the buffer is full.
void Keyboard::emit_make(std::uint8_t make_code) {
  port_60h_ = make_code;
  std::string text = key_text(make_code);
  // A full buffer drops the key, as the BIOS does (it would beep).
  if (!text.empty() && buffer_.size() < kBufferCapacity) buffer_.push_back(std::move(text));
}

void Keyboard::press(std::uint8_t make_code, double now_s) {
  if (make_code == 0 || (make_code & scan::kBreakBit) != 0) return;
  skip_late_repeats(now_s);
  if (down_[make_code]) return;
  down_[make_code] = true;
  held_in_order_.push_back(make_code);
  if (const std::uint8_t bit = modifier_bit(make_code)) set_flag(bit, true);
  if (make_code == scan::kCapsLock) set_flag(kCapsLockBit, (flags() & kCapsLockBit) == 0);
  emit_make(make_code);
  if (!is_modifier_key(make_code) && auto_repeat_) {
    repeating_ = make_code;
    next_repeat_s_ = now_s + kRepeatDelay_s;
  }
}

void Keyboard::release(std::uint8_t make_code, double now_s) {
  if (make_code == 0 || (make_code & scan::kBreakBit) != 0) return;
  skip_late_repeats(now_s);
  if (!down_[make_code]) return;
  down_[make_code] = false;
  held_in_order_.erase(std::find(held_in_order_.begin(), held_in_order_.end(), make_code));
  if (const std::uint8_t bit = modifier_bit(make_code)) set_flag(bit, false);
  port_60h_ = static_cast<std::uint8_t>(make_code | scan::kBreakBit);
  if (repeating_ == make_code) {
    repeating_ = 0;
    next_repeat_s_ = kNever;
  }
}

void Keyboard::release_all(double now_s) {
  // Works on a copy, since release erases from held_in_order_ during the loop.
  const std::vector<std::uint8_t> held = held_in_order_;
  for (std::uint8_t code : held) release(code, now_s);
}

bool Keyboard::advance_to(double now_s) {
  bool made_any = false;
  while (repeating_ != 0 && next_repeat_s_ <= now_s) {
    emit_make(repeating_);
    // Counts from the due time, not from now_s, so a late call catches up: a press at 0 s followed
    // by a call at 0.7 s makes three repeats, due at 0.5, 0.592 and 0.683 s.
    next_repeat_s_ += kRepeatInterval_s;
    made_any = true;
  }
  return made_any;
}

// A repeat still unmade when another key change comes fell due while the host was busy:
// the program has had no pass since. Made now, its text would wait in the buffer beside
// the port's new code, and the program, which takes the port's code as the key of the text
// it reads, would strike the note anew with a released key's break code as its key (and
// leave it marked) or take the next key's text as a repeat. The late repeats are dropped
// and the typematic keeps its beat.
void Keyboard::skip_late_repeats(double now_s) {
  while (repeating_ != 0 && next_repeat_s_ <= now_s) next_repeat_s_ += kRepeatInterval_s;
}

void Keyboard::set_auto_repeat(bool on) {
  auto_repeat_ = on;
  // Switching back on does not revive a cancelled repeat; the next press starts one.
  if (!on) {
    repeating_ = 0;
    next_repeat_s_ = kNever;
  }
}

void Keyboard::repeat(std::uint8_t make_code, double now_s) {
  if (make_code == 0 || (make_code & scan::kBreakBit) != 0) return;
  skip_late_repeats(now_s);
  if (!down_[make_code] || is_modifier_key(make_code)) return;
  emit_make(make_code);
}

double Keyboard::next_repeat_s() const {
  return next_repeat_s_;
}

std::string Keyboard::read_key() {
  if (buffer_.empty()) return {};
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

}  // namespace kavra
