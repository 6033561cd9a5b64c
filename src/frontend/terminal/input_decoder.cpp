#include "frontend/terminal/input_decoder.h"

#include <array>
#include <optional>

#include "frontend/terminal/us_keys.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr int kAbsent = -1;

enum class Status { kComplete, kIncomplete };

struct Parsed {
  Status status = Status::kComplete;
  std::size_t length = 0;
};

constexpr Parsed complete(std::size_t length) {
  return {Status::kComplete, length};
}
constexpr Parsed incomplete() {
  return {Status::kIncomplete, 0};
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_final_byte(char c) {
  return c >= 0x40 && c <= 0x7E;
}
bool is_parameter_byte(char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate_byte(char c) {
  return c >= 0x20 && c <= 0x2F;
}

// The modifiers of an xterm or kitty modifier parameter (1 + bit mask); lock keys, Super,
// Hyper and Meta are left out.
Modifiers modifiers_from(int parameter) {
  if (parameter < 1) return {};
  const int bits = parameter - 1;
  return Modifiers{.shift = (bits & 1) != 0, .alt = (bits & 2) != 0, .ctrl = (bits & 4) != 0};
}

KeyAction action_from(int event_type) {
  if (event_type == 2) return KeyAction::kRepeat;
  if (event_type == 3) return KeyAction::kRelease;
  return KeyAction::kPress;
}

// A control sequence split into its parts; parameters[i][j] is sub-parameter j of
// parameter i, kAbsent where empty.
struct ControlSequence {
  char prefix = 0;
  std::vector<std::vector<int>> parameters;
  std::string intermediates;
  char final = 0;
  bool valid = true;

  int at(std::size_t i, std::size_t j = 0) const {
    if (i >= parameters.size() || j >= parameters[i].size()) return kAbsent;
    return parameters[i][j];
  }
};

std::vector<std::vector<int>> split_parameters(std::string_view text, bool& valid) {
  std::vector<std::vector<int>> parameters;
  if (text.empty()) return parameters;
  parameters.emplace_back();
  int value = kAbsent;
  for (char c : text) {
    if (is_digit(c)) {
      // Saturate instead of overflowing on absurdly long numbers.
      value = value == kAbsent ? 0 : value;
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == ':') {
      parameters.back().push_back(value);
      value = kAbsent;
    } else if (c == ';') {
      parameters.back().push_back(value);
      parameters.emplace_back();
      value = kAbsent;
    } else {
      valid = false;
    }
  }
  parameters.back().push_back(value);
  return parameters;
}

void emit_key(std::vector<InputEvent>& events, std::uint8_t make_code, Modifiers modifiers,
              KeyAction action, KeyForm form) {
  events.emplace_back(KeyEvent{make_code, modifiers, action, form});
}

// The private-use code points by which the kitty protocol names its functional keys.
bool is_functional_key_code(char32_t c) {
  return c >= 0xE000 && c <= 0xF8FF;
}

// Whether `c` is a control character rather than text.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The make code of a key that the terminal names by a character: the key that types the
// character on the layout (a capital letter still names its letter's key). A character the
// layout lacks is taken as a US key's, or as a key that plays no note.
std::optional<std::uint8_t> make_code_of_named_key(std::uint32_t code, const LayoutTable& layout) {
  const char32_t c = code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
  if (is_control(c) || is_functional_key_code(c)) return make_code_for_kitty_key(code);
  if (c > 0x10FFFF) return std::nullopt;
  return layout.key_struck_for(c).make_code;
}

// A character typed on the layout as its key, with Shift as the layout needs it. Every
// character is some key going down, including one that no key of the layout types.
void decode_character(char32_t c, Modifiers extra, const LayoutTable& layout,
                      std::vector<InputEvent>& events) {
  if (is_control(c)) return;
  const TypedKey typed = layout.key_struck_for(c);
  emit_key(events, typed.make_code, (typed.shift ? kShift : kNoModifiers) | extra,
           KeyAction::kPress, KeyForm::kLegacy);
}

// A plain byte (0x00-0x7F) as the key that types it.
void decode_byte(char byte, Modifiers extra, const LayoutTable& layout,
                 std::vector<InputEvent>& events) {
  const auto b = static_cast<unsigned char>(byte);
  auto key = [&](std::uint8_t make_code, Modifiers modifiers) {
    emit_key(events, make_code, modifiers | extra, KeyAction::kPress, KeyForm::kLegacy);
  };
  switch (b) {
    case '\r':
    case '\n':
      return key(scan::kEnter, {});
    case '\t':
      return key(scan::kTab, {});
    case 0x7F:
    case 0x08:
      return key(scan::kBackspace, {});
    case 0x1B:
      return key(scan::kEsc, {});
    case 0x00:
      return key(scan::kSpace, kCtrl);
    case 0x1C:
      return key(scan::kBackslash, kCtrl);
    case 0x1D:
      return key(scan::kRightBracket, kCtrl);
    case 0x1E:
      return key(static_cast<std::uint8_t>(scan::k1 + 5), kCtrl);  // Ctrl+6
    case 0x1F:
      return key(scan::kMinus, kCtrl);
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    // Ctrl with the key that types the letter.
    const auto letter = make_code_of_named_key(static_cast<std::uint32_t>('a' + b - 1), layout);
    if (letter) key(*letter, kCtrl);
    return;
  }
  decode_character(b, extra, layout, events);
}

// The length of the UTF-8 sequence that `lead` begins, or 0 for a byte that begins none.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A non-ASCII character, as the key of the layout that types it; a broken sequence is
// consumed silently.
Parsed parse_utf8(std::string_view s, Modifiers extra, const LayoutTable& layout,
                  std::vector<InputEvent>& events) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t length = utf8_length(lead);
  if (length == 0) return complete(1);
  auto c = static_cast<char32_t>(lead & (0x7F >> length));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return incomplete();
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return complete(i);
    c = (c << 6) | (next & 0x3F);
  }
  decode_character(c, extra, layout, events);
  return complete(length);
}

struct FunctionKey {
  std::uint8_t make_code;
  Modifiers modifiers;
};

// How a terminal family numbers its function keys in `CSI number final`: numbers[i] is
// F(i + 1), with `modifiers` held; a 0 ends the list.
struct FunctionKeyNumbers {
  char final;
  Modifiers modifiers;
  std::array<int, 10> numbers;
};

constexpr FunctionKeyNumbers kFunctionKeyNumbers[] = {
    // xterm, VTE, rxvt and the Linux console (xterm's F1-F4 in the VT220 numbering):
    // F1-F10 as CSI 11~ to CSI 21~, skipping 16.
    {'~', kNoModifiers, {11, 12, 13, 14, 15, 17, 18, 19, 20, 21}},
    // The Linux console and VT220-style keymaps: Shift+F1 to Shift+F8, which they number
    // as F11 to F18.
    {'~', kShift, {25, 26, 28, 29, 31, 32, 33, 34}},
    // rxvt: Shift+F1 to Shift+F10 as CSI 23$ to CSI 34$.
    {'$', kShift, {23, 24, 25, 26, 28, 29, 31, 32, 33, 34}},
};

// The function key `CSI number final` names in the table's rows for `final`.
std::optional<FunctionKey> numbered_key(char final, int number) {
  for (const FunctionKeyNumbers& row : kFunctionKeyNumbers) {
    if (row.final != final) continue;
    for (std::size_t i = 0; i < row.numbers.size() && row.numbers[i] != 0; ++i) {
      if (row.numbers[i] == number) {
        const int function_key = static_cast<int>(i) + 1;
        return FunctionKey{*make_code_for_function_key(function_key), row.modifiers};
      }
    }
  }
  return std::nullopt;
}

// The key of `CSI number final`. rxvt says the modifiers with the final byte ('$' Shift,
// '^' Ctrl, '@' Ctrl+Shift) and otherwise numbers the keys as with '~'.
std::optional<FunctionKey> function_key(char final, int number) {
  if (auto key = numbered_key(final, number)) return key;
  if (final == '~') return std::nullopt;
  auto key = numbered_key('~', number);
  if (!key) return std::nullopt;
  key->modifiers = key->modifiers | (final == '$' ? kShift : final == '^' ? kCtrl : kCtrl | kShift);
  return key;
}

// A mouse report: `code` holds the button in its low bits (3: none, or in X10 reports a
// release), 32 for motion and 64 for the wheel.
void interpret_mouse(int code, int column, int row, bool released,
                     std::vector<InputEvent>& events) {
  if (code < 0 || column < 1 || row < 1) return;
  if ((code & 64) != 0) return;  // wheel
  constexpr MouseButton kButtons[] = {MouseButton::kLeft, MouseButton::kMiddle, MouseButton::kRight,
                                      MouseButton::kNone};
  const MouseButton button = kButtons[code & 3];
  MouseAction action = MouseAction::kPress;
  if (released) {
    action = MouseAction::kRelease;
  } else if ((code & 32) != 0 || button == MouseButton::kNone) {
    action = MouseAction::kMotion;
  }
  events.emplace_back(MouseEvent{button, action, column, row});
}

// A key code of the kitty protocol (or xterm's modifyOtherKeys), preferring the key of the
// base layout (the physical key, as on a US keyboard) when the terminal reports one; else
// the key code is the layout's character for the key.
void interpret_key_code(int code, int base, int modifiers, int event_type, KeyForm form,
                        const LayoutTable& layout, std::vector<InputEvent>& events) {
  std::optional<std::uint8_t> make;
  if (base > 0) make = make_code_for_kitty_key(static_cast<std::uint32_t>(base));
  if (!make && code > 0) make = make_code_of_named_key(static_cast<std::uint32_t>(code), layout);
  if (!make) return;
  emit_key(events, *make, modifiers_from(modifiers), action_from(event_type), form);
}

void interpret(const ControlSequence& csi, const LayoutTable& layout,
               std::vector<InputEvent>& events) {
  if (!csi.valid) return;
  if (csi.prefix == '?') {
    if (csi.final == 'u' && csi.intermediates.empty()) {
      events.emplace_back(KittyFlagsReply{csi.at(0) < 0 ? 0 : csi.at(0)});
    } else if (csi.final == 'c' && csi.intermediates.empty()) {
      events.emplace_back(DeviceAttributesReply{});
    }
    return;
  }
  if (csi.prefix == '<') {
    if ((csi.final == 'M' || csi.final == 'm') && csi.intermediates.empty()) {
      interpret_mouse(csi.at(0), csi.at(1), csi.at(2), csi.final == 'm', events);
    }
    return;
  }
  if (csi.prefix != 0 || !csi.intermediates.empty()) return;

  const int modifiers = csi.at(1, 0);
  const int event_type = csi.at(1, 1);
  switch (csi.final) {
    case 'u':
      interpret_key_code(csi.at(0, 0), csi.at(0, 2), modifiers, event_type, KeyForm::kKeyCode,
                         layout, events);
      return;
    case '~': {
      if (csi.at(0) == 27 && csi.at(2) > 0) {
        interpret_key_code(csi.at(2), kAbsent, modifiers, kAbsent, KeyForm::kLegacy, layout,
                           events);
        return;
      }
      if (const auto key = function_key('~', csi.at(0))) {
        emit_key(events, key->make_code, modifiers_from(modifiers) | key->modifiers,
                 action_from(event_type), KeyForm::kKeyCode);
      }
      return;
    }
    case '$':
    case '^':
    case '@':
      if (const auto key = function_key(csi.final, csi.at(0))) {
        emit_key(events, key->make_code, key->modifiers, KeyAction::kPress, KeyForm::kKeyCode);
      }
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': {
      // F1-F4; a first parameter other than 1 is no key (a cursor position report, say).
      if (csi.at(0) != kAbsent && csi.at(0) != 1) return;
      const auto make = make_code_for_function_key(csi.final - 'P' + 1);
      emit_key(events, *make, modifiers_from(modifiers), action_from(event_type),
               KeyForm::kKeyCode);
      return;
    }
    case 'Z':
      emit_key(events, scan::kTab, kShift, KeyAction::kPress, KeyForm::kKeyCode);
      return;
    case 'I':
    case 'O':
      if (csi.parameters.empty()) events.emplace_back(FocusEvent{csi.final == 'I'});
      return;
    default:
      return;  // cursor and editing keys, which the emulated keyboard lacks
  }
}

// `s` begins with ESC [.
Parsed parse_control_sequence(std::string_view s, const LayoutTable& layout,
                              std::vector<InputEvent>& events) {
  if (s.size() < 3) return incomplete();
  if (s[2] == '[') {
    // Linux console F1-F5: CSI [ A .. CSI [ E.
    if (s.size() < 4) return incomplete();
    const char c = s[3];
    if (c >= 'A' && c <= 'E') {
      emit_key(events, *make_code_for_function_key(c - 'A' + 1), {}, KeyAction::kPress,
               KeyForm::kLegacy);
    }
    return complete(is_final_byte(c) ? 4 : 3);
  }
  if (s[2] == 'M') {
    // X10 mouse report: three bytes of button, column and row, each offset by 32; button
    // bits 3 without motion are a release of whichever button was down.
    if (s.size() < 6) return incomplete();
    const int code = static_cast<unsigned char>(s[3]) - 32;
    const bool released = (code & 3) == 3 && (code & 32) == 0;
    interpret_mouse(code, static_cast<unsigned char>(s[4]) - 32,
                    static_cast<unsigned char>(s[5]) - 32, released, events);
    return complete(6);
  }

  ControlSequence csi;
  std::size_t i = 2;
  if (s[i] == '<' || s[i] == '=' || s[i] == '>' || s[i] == '?') csi.prefix = s[i++];
  const std::size_t parameters_begin = i;
  while (i < s.size() && is_parameter_byte(s[i])) ++i;
  const std::string_view parameter_text = s.substr(parameters_begin, i - parameters_begin);
  bool digits_only = true;
  for (char c : parameter_text) digits_only = digits_only && (is_digit(c) || c == ';');
  while (i < s.size() && is_intermediate_byte(s[i])) {
    // rxvt ends its shifted function keys with '$', which is otherwise an intermediate.
    if (s[i] == '$' && csi.prefix == 0 && csi.intermediates.empty() && digits_only &&
        !parameter_text.empty()) {
      csi.final = '$';
      break;
    }
    csi.intermediates += s[i++];
  }
  if (csi.final == 0) {
    if (i >= s.size()) {
      return s.size() > InputDecoder::kMaxSequenceBytes ? complete(s.size()) : incomplete();
    }
    if (!is_final_byte(s[i])) return complete(i);  // broken off: drop what came so far
    csi.final = s[i];
  }
  csi.parameters = split_parameters(parameter_text, csi.valid);
  interpret(csi, layout, events);
  return complete(i + 1);
}

// `s` begins with ESC O.
Parsed parse_single_shift(std::string_view s, const LayoutTable& layout,
                          std::vector<InputEvent>& events) {
  std::size_t i = 2;
  int modifiers = kAbsent;
  while (i < s.size() && is_digit(s[i])) {
    modifiers = (modifiers == kAbsent || modifiers > 1000 ? 0 : modifiers * 10) + (s[i] - '0');
    ++i;
  }
  if (i >= s.size()) {
    return s.size() > InputDecoder::kMaxSequenceBytes ? complete(s.size()) : incomplete();
  }
  const char c = s[i];
  if (!is_final_byte(c)) {
    if (i > 2) return complete(i);
    decode_byte('O', kAlt, layout, events);  // Alt+Shift+O
    return complete(2);
  }
  if (c >= 'P' && c <= 'S') {
    emit_key(events, *make_code_for_function_key(c - 'P' + 1), modifiers_from(modifiers),
             KeyAction::kPress, KeyForm::kLegacy);
  } else if (c == 'M') {
    emit_key(events, scan::kEnter, modifiers_from(modifiers), KeyAction::kPress, KeyForm::kLegacy);
  }
  return complete(i + 1);
}

// `s` begins with ESC.
Parsed parse_escape(std::string_view s, const LayoutTable& layout,
                    std::vector<InputEvent>& events) {
  if (s.size() < 2) return incomplete();
  const char next = s[1];
  if (next == '[') return parse_control_sequence(s, layout, events);
  if (next == 'O') return parse_single_shift(s, layout, events);
  if (next == kEsc) {
    decode_byte(kEsc, {}, layout, events);
    return complete(1);
  }
  if (static_cast<unsigned char>(next) >= 0x80) {
    const Parsed rest = parse_utf8(s.substr(1), kAlt, layout, events);
    if (rest.status == Status::kIncomplete) return rest;
    return complete(1 + rest.length);
  }
  // Alt with a key: ESC, then what the key alone would send.
  decode_byte(next, kAlt, layout, events);
  return complete(2);
}

Parsed parse_one(std::string_view s, const LayoutTable& layout, std::vector<InputEvent>& events) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) return parse_escape(s, layout, events);
  if (b >= 0x80) return parse_utf8(s, {}, layout, events);
  decode_byte(s[0], {}, layout, events);
  return complete(1);
}

// An unfinished sequence whose time has run out: a lone ESC is the Esc key, ESC with one
// more byte is Alt with that key, anything longer was broken off and is dropped.
std::size_t flush_unfinished(std::string_view s, const LayoutTable& layout,
                             std::vector<InputEvent>& events) {
  if (s[0] == kEsc && s.size() == 1) {
    decode_byte(kEsc, {}, layout, events);
  } else if (s[0] == kEsc && s.size() == 2 && static_cast<unsigned char>(s[1]) < 0x80) {
    decode_byte(s[1], kAlt, layout, events);
  }
  return s.size();
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, double now_s, std::vector<InputEvent>& events) {
  if (bytes.empty()) return advance_to(now_s, events);
  // Bytes that waited past their time-out are complete before the new ones start.
  advance_to(now_s, events);
  pending_.append(bytes);
  last_byte_s_ = now_s;
  decode(events, false);
}

void InputDecoder::advance_to(double now_s, std::vector<InputEvent>& events) {
  if (!pending_.empty() && now_s >= deadline_s()) decode(events, true);
}

double InputDecoder::deadline_s() const {
  return pending_.empty() ? kNever : last_byte_s_ + kEscapeTimeout_s;
}

void InputDecoder::decode(std::vector<InputEvent>& events, bool flush) {
  std::size_t position = 0;
  while (position < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(position);
    const Parsed parsed = parse_one(rest, layout_, events);
    if (parsed.status == Status::kIncomplete) {
      if (!flush) break;
      position += flush_unfinished(rest, layout_, events);
      continue;
    }
    position += parsed.length;
  }
  pending_.erase(0, position);
}

}  // namespace kavra::terminal
