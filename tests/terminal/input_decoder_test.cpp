/*
 * Feeds byte strings to an InputDecoder and compares the events it appends with the expected ones.
 * The table of cases runs twice, once with each string in a single read and once byte by byte, so
 * a sequence has to decode the same wherever a read cuts it. The single tests after the table
 * cover what depends on time or length: when a held escape becomes a key, and when an unfinished
 * sequence is given up. Time is a plain number handed to the decoder, so no test sleeps. Both
 * sides of a comparison go through describe_all, which turns events into text.
 */
#include "frontend/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

constexpr Modifiers kNone = kNoModifiers;
constexpr Modifiers kShiftAlt = kShift | kAlt;
constexpr Modifiers kCtrlAlt = kCtrl | kAlt;

// F2 to F5 are reached by counting up from F1, which relies on those make codes being consecutive;
// F10 has a constant of its own.
constexpr std::uint8_t kF1 = scan::kF1, kF2 = scan::kF1 + 1, kF3 = scan::kF1 + 2,
                       kF4 = scan::kF1 + 3, kF5 = scan::kF1 + 4, kF10 = scan::kF10;
constexpr std::uint8_t kC = 0x2E;

// The expected event for plain bytes, ESC O sequences, Linux console keys and modifyOtherKeys. It
// is fixed to a press, since none of these forms can report a repeat or a release.
InputEvent legacy(std::uint8_t make, Modifiers modifiers = kNone) {
  return KeyEvent{make, modifiers, KeyAction::kPress, KeyForm::kLegacy};
}
// The expected event for a CSI sequence that names its key by number or final letter. The action
// matters here because the kitty protocol adds it after a colon: 1:2 is a repeat and 1:3 a
// release. The modifier parameter is 1 plus a bit sum of Shift 1, Alt 2 and Ctrl 4, so 4 means
// Shift+Alt and 7 means Ctrl+Alt. In 65 the remaining 64 is Caps Lock, which must not show up as a
// modifier.
InputEvent coded(std::uint8_t make, Modifiers modifiers = kNone,
                 KeyAction action = KeyAction::kPress) {
  return KeyEvent{make, modifiers, action, KeyForm::kKeyCode};
}
// Column comes before row, both counted from 1 as in the reports. SGR sends them as decimals,
// while X10 sends each as one byte plus 32: "!" is 33, so column 1, and "&" is 38, so row 6.
InputEvent mouse(MouseButton button, MouseAction action, int column, int row) {
  return MouseEvent{button, action, column, row};
}

// Two events count as equal when their texts match, so a field added to an event is not compared
// until it is printed here. Enums appear as their numbers.
std::string describe(const InputEvent& event) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    return "key " + std::to_string(key->make_code) + (key->modifiers.shift ? " shift" : "") +
           (key->modifiers.alt ? " alt" : "") + (key->modifiers.ctrl ? " ctrl" : "") + " action " +
           std::to_string(static_cast<int>(key->action)) + " form " +
           std::to_string(static_cast<int>(key->form));
  }
  if (const auto* m = std::get_if<MouseEvent>(&event)) {
    return "mouse " + std::to_string(static_cast<int>(m->button)) + " " +
           std::to_string(static_cast<int>(m->action)) + " " + std::to_string(m->column) + "," +
           std::to_string(m->row);
  }
  if (const auto* focus = std::get_if<FocusEvent>(&event)) {
    return focus->focused ? "focus in" : "focus out";
  }
  if (const auto* reply = std::get_if<KittyFlagsReply>(&event)) {
    return "kitty flags " + std::to_string(reply->flags);
  }
  // The one alternative left after the checks above. Its parameters are not part of the text, so
  // the case for this reply checks only that it was recognised.
  return "device attributes";
}

// The brackets keep neighbouring events apart, so number and order are compared too. No events
// give an empty text, which is what a case with an empty expected list demands.
std::string describe_all(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) {
    text += '[';
    text += describe(event);
    text += ']';
  }
  return text;
}

struct DecoderCase {
  // Also becomes the test's name once punctuation and spaces are replaced, so it must stay unique
  // after that: "F 5" and "F+5" would clash.
  const char* name;
  std::string bytes;
  std::vector<InputEvent> expected;
};

std::vector<DecoderCase> cases() {
  // Some literals are split after an escape because a hex escape takes every hex digit that
  // follows: "\x1ba" would be read as one oversized character, not as ESC and "a". Several broken
  // or unknown sequences end in a plain "a" to show that the next key survives them.
  return {
      // Plain bytes: the key that types each, with Shift as a key of its own.
      {"letter", "a", {legacy(scan::kA)}},
      {"upper case letter", "Z", {legacy(scan::kZ, kShift)}},
      {"shifted digit", "!", {legacy(scan::k1, kShift)}},
      {"shifted symbol", "<", {legacy(scan::kComma, kShift)}},
      {"space", " ", {legacy(scan::kSpace)}},
      {"enter", "\r", {legacy(scan::kEnter)}},
      {"tab", "\t", {legacy(scan::kTab)}},
      {"backspace", "\x7f", {legacy(scan::kBackspace)}},
      {"ctrl c", "\x03", {legacy(kC, kCtrl)}},
      {"ctrl z", "\x1a", {legacy(scan::kZ, kCtrl)}},
      {"alt letter",
       "\x1b"
       "a",
       {legacy(scan::kA, kAlt)}},
      {"several keys in one read", "zX", {legacy(scan::kZ), legacy(0x2D, kShift)}},
      // Function keys in their common variants.
      {"xterm F1", "\x1bOP", {legacy(kF1)}},
      {"xterm F2", "\x1bOQ", {legacy(kF2)}},
      {"xterm F3", "\x1bOR", {legacy(kF3)}},
      {"xterm F4", "\x1bOS", {legacy(kF4)}},
      {"xterm Shift+F1", "\x1b[1;2P", {coded(kF1, kShift)}},
      {"xterm Shift+F2", "\x1b[1;2Q", {coded(kF2, kShift)}},
      {"xterm Shift+F3", "\x1b[1;2R", {coded(kF3, kShift)}},
      {"old xterm Shift+F1", "\x1bO2P", {legacy(kF1, kShift)}},
      {"vt220 F1", "\x1b[11~", {coded(kF1)}},
      {"vt220 F2", "\x1b[12~", {coded(kF2)}},
      {"vt220 F3", "\x1b[13~", {coded(kF3)}},
      {"vt220 F4", "\x1b[14~", {coded(kF4)}},
      {"F5", "\x1b[15~", {coded(kF5)}},
      {"F10", "\x1b[21~", {coded(kF10)}},
      {"Shift+F1 with modifier parameter", "\x1b[11;2~", {coded(kF1, kShift)}},
      {"Shift+F10 with modifier parameter", "\x1b[21;2~", {coded(kF10, kShift)}},
      {"rxvt Shift+F1", "\x1b[23$", {coded(kF1, kShift)}},
      {"rxvt Shift+F2", "\x1b[24$", {coded(kF2, kShift)}},
      {"rxvt Ctrl+F1", "\x1b[11^", {coded(kF1, kCtrl)}},
      // Alt with a function key keeps its Alt, so the organ plays nothing for it.
      {"xterm Alt+F1", "\x1b[1;3P", {coded(kF1, kAlt)}},
      {"xterm Alt+F2", "\x1b[1;3Q", {coded(kF2, kAlt)}},
      {"xterm Alt+F3", "\x1b[1;3R", {coded(kF3, kAlt)}},
      {"xterm Alt+F4", "\x1b[1;3S", {coded(kF4, kAlt)}},
      {"xterm Alt+Shift+F2", "\x1b[1;4Q", {coded(kF2, kShiftAlt)}},
      {"xterm Ctrl+Alt+F1", "\x1b[1;7P", {coded(kF1, kCtrlAlt)}},
      {"old xterm Alt+F1", "\x1bO3P", {legacy(kF1, kAlt)}},
      {"vt220 Alt+F1", "\x1b[11;3~", {coded(kF1, kAlt)}},
      {"vt220 Alt+F2", "\x1b[12;3~", {coded(kF2, kAlt)}},
      {"Alt+F5", "\x1b[15;3~", {coded(kF5, kAlt)}},
      {"kitty Alt+F2 release", "\x1b[1;3:3Q", {coded(kF2, kAlt, KeyAction::kRelease)}},
      {"kitty Alt+F3 as a tilde key", "\x1b[13;3~", {coded(kF3, kAlt)}},
      {"linux console F1", "\x1b[[A", {legacy(kF1)}},
      {"linux console F3", "\x1b[[C", {legacy(kF3)}},
      {"linux console F5", "\x1b[[E", {legacy(kF5)}},
      {"console keymap Shift+F1", "\x1b[25~", {coded(kF1, kShift)}},
      {"console keymap Shift+F2", "\x1b[26~", {coded(kF2, kShift)}},
      {"kitty plain F1", "\x1b[P", {coded(kF1)}},
      // Keys the emulated keyboard lacks are consumed without an event.
      {"arrow", "\x1b[A", {}},
      {"ctrl arrow", "\x1b[1;5C", {}},
      {"F11", "\x1b[23~", {}},
      {"home in application mode", "\x1bOH", {}},
      {"wheel", "\x1b[<64;3;4M", {}},
      // The kitty keyboard protocol.
      {"kitty press", "\x1b[97u", {coded(scan::kA)}},
      {"kitty shifted press", "\x1b[122;2u", {coded(scan::kZ, kShift)}},
      {"kitty alternate keys", "\x1b[122:90;2u", {coded(scan::kZ, kShift)}},
      {"kitty base layout key wins", "\x1b[97::113u", {coded(scan::kQ)}},
      {"kitty repeat", "\x1b[97;1:2u", {coded(scan::kA, kNone, KeyAction::kRepeat)}},
      {"kitty release", "\x1b[97;1:3u", {coded(scan::kA, kNone, KeyAction::kRelease)}},
      {"kitty lock keys masked", "\x1b[97;65u", {coded(scan::kA)}},
      {"kitty left shift", "\x1b[57441;2u", {coded(scan::kLeftShift, kShift)}},
      {"kitty left shift release",
       "\x1b[57441;1:3u",
       {coded(scan::kLeftShift, kNone, KeyAction::kRelease)}},
      {"kitty right ctrl", "\x1b[57448;5u", {coded(scan::kCtrl, kCtrl)}},
      {"kitty caps lock", "\x1b[57358u", {coded(scan::kCapsLock)}},
      {"kitty esc", "\x1b[27u", {coded(scan::kEsc)}},
      {"kitty enter", "\x1b[13u", {coded(scan::kEnter)}},
      {"kitty ctrl c", "\x1b[99;5u", {coded(kC, kCtrl)}},
      {"kitty F1 release", "\x1b[1;1:3P", {coded(kF1, kNone, KeyAction::kRelease)}},
      {"kitty F3 release", "\x1b[13;1:3~", {coded(kF3, kNone, KeyAction::kRelease)}},
      {"modifyOtherKeys", "\x1b[27;5;99~", {legacy(kC, kCtrl)}},
      {"kitty unknown key", "\x1b[57399u", {}},
      // Replies to our queries.
      {"kitty flags reply", "\x1b[?15u", {KittyFlagsReply{15}}},
      {"device attributes reply", "\x1b[?62;22c", {DeviceAttributesReply{}}},
      // Mouse and focus.
      {"sgr left press", "\x1b[<0;10;5M", {mouse(MouseButton::kLeft, MouseAction::kPress, 10, 5)}},
      {"sgr left release",
       "\x1b[<0;10;5m",
       {mouse(MouseButton::kLeft, MouseAction::kRelease, 10, 5)}},
      {"sgr right press", "\x1b[<2;1;1M", {mouse(MouseButton::kRight, MouseAction::kPress, 1, 1)}},
      {"sgr drag", "\x1b[<32;7;8M", {mouse(MouseButton::kLeft, MouseAction::kMotion, 7, 8)}},
      {"sgr hover", "\x1b[<35;120;40M", {mouse(MouseButton::kNone, MouseAction::kMotion, 120, 40)}},
      {"sgr with modifiers",
       "\x1b[<4;2;3M",
       {mouse(MouseButton::kLeft, MouseAction::kPress, 2, 3)}},
      {"x10 press", "\x1b[M !&", {mouse(MouseButton::kLeft, MouseAction::kPress, 1, 6)}},
      {"x10 release", "\x1b[M#!&", {mouse(MouseButton::kNone, MouseAction::kRelease, 1, 6)}},
      {"focus in", "\x1b[I", {FocusEvent{true}}},
      {"focus out", "\x1b[O", {FocusEvent{false}}},
      // Garbage and broken sequences never eat the keys around them.
      {"sequence broken by a control", "\x1b[1;2\x03", {legacy(kC, kCtrl)}},
      {"sequence broken by a new one", "\x1b[1;\x1b[97u", {coded(scan::kA)}},
      {"unknown private sequence",
       "\x1b[?2026;2$y"
       "a",
       {legacy(scan::kA)}},
      {"huge number",
       "\x1b[99999999999999999999u"
       "a",
       {legacy(scan::kA)}},
      {"bad parameter",
       "\x1b[1<2P"
       "a",
       {legacy(scan::kA)}},
      {"non-ascii text no key types",
       "\xc3\xa9"
       "a",
       {legacy(kNoNoteKey), legacy(scan::kA)}},
      {"stray continuation bytes",
       "\x80\xbf"
       "a",
       {legacy(scan::kA)}},
      {"cursor report without query", "\x1b[12;40R", {}},
      {"two escapes", "\x1b\x1b[97u", {legacy(scan::kEsc), coded(scan::kA)}},
  };
}

// Holds no state: each test builds its own decoder, so bytes left over from one case cannot reach
// the next.
class DecoderTable : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTable, DecodesInOneRead) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed(GetParam().bytes, 1.0, events);
  EXPECT_EQ(describe_all(events), describe_all(GetParam().expected));
  // Sequences that yield no event must be consumed as well; bytes left here would be taken as the
  // start of the next read.
  EXPECT_EQ(decoder.pending(), "");
}

TEST_P(DecoderTable, DecodesTheSameSplitIntoSingleBytes) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  // Each byte carries the same time, so no time-out can fall inside a sequence. The events of all
  // the calls gather in one vector.
  for (char byte : GetParam().bytes) decoder.feed(std::string(1, byte), 1.0, events);
  EXPECT_EQ(describe_all(events), describe_all(GetParam().expected));
}

// GoogleTest accepts only letters, digits and underscores in these names, so "xterm Shift+F1"
// becomes "xterm_Shift_F1".
INSTANTIATE_TEST_SUITE_P(Sequences, DecoderTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DecoderCase>& info) {
                           std::string name;
                           for (char c : std::string(info.param.name)) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can hold.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(InputDecoder, LoneEscapeIsTheEscKeyAfterItsTimeOut) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed("\x1b", 10.0, events);
  EXPECT_TRUE(events.empty());
  // The deadline counts from the time passed with the escape, and tells the caller when to call
  // advance_to if no more bytes come.
  EXPECT_DOUBLE_EQ(decoder.deadline_s(), 10.0 + InputDecoder::kEscapeTimeout_s);
  decoder.advance_to(10.0 + InputDecoder::kEscapeTimeout_s / 2, events);
  EXPECT_TRUE(events.empty());
  // Exactly at the deadline is late enough; afterwards there is nothing left to wait for, hence
  // kNever.
  decoder.advance_to(10.0 + InputDecoder::kEscapeTimeout_s, events);
  EXPECT_EQ(describe_all(events), describe_all({legacy(scan::kEsc)}));
  EXPECT_EQ(decoder.deadline_s(), InputDecoder::kNever);
}

TEST(InputDecoder, EscapeFollowedLateByALetterIsTwoKeysNotAlt) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed("\x1b", 0.0, events);
  // No advance_to comes between, so feed itself must settle the expired escape before it looks at
  // the new byte. The same two bytes in one read are Alt+A in the table.
  decoder.feed("a", 0.5, events);
  EXPECT_EQ(describe_all(events), describe_all({legacy(scan::kEsc), legacy(scan::kA)}));
}

TEST(InputDecoder, SequenceSplitAcrossReadsInTimeIsOneKey) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed("\x1b[1;", 0.0, events);
  // 0.01 s is within the time-out, so the halves join into ESC [1;2P, which is Shift+F1.
  decoder.feed("2P", 0.01, events);
  EXPECT_EQ(describe_all(events), describe_all({coded(kF1, kShift)}));
}

// ESC [ opens a sequence but is also what Alt+[ types; only the silence after it tells the two
// apart.
TEST(InputDecoder, TimedOutEscapeBracketIsAltBracket) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed("\x1b[", 0.0, events);
  decoder.advance_to(1.0, events);
  EXPECT_EQ(describe_all(events), describe_all({legacy(scan::kLeftBracket, kAlt)}));
}

// Cut off inside a left Shift release. Unlike a bare ESC [, the remains are not turned into keys,
// so the digits do not come out as typed notes.
TEST(InputDecoder, TruncatedSequenceIsDroppedAndTheNextKeyStillComes) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed("\x1b[57441;1:", 0.0, events);
  decoder.advance_to(1.0, events);
  EXPECT_TRUE(events.empty());
  decoder.feed("z", 1.1, events);
  EXPECT_EQ(describe_all(events), describe_all({legacy(scan::kZ)}));
}

TEST(InputDecoder, EndlessSequenceIsDroppedWithoutWaiting) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  // With ESC and [ in front, the digits alone fill the allowed length. All of it arrives at time
  // 0.0, so no time-out can be what empties the buffer.
  decoder.feed("\x1b[" + std::string(InputDecoder::kMaxSequenceBytes, '1') + "a", 0.0, events);
  EXPECT_EQ(decoder.pending(), "");
}

}  // namespace
}  // namespace kavra::terminal
