/*
 * Drives a Keyboard over a bare Memory with explicit times and checks the three places where a key
 * shows: the text buffer, the port's last code and the flag byte in the BIOS data segment. No real
 * clock is involved: repeats come due by the times passed to press(), release() and advance_to().
 * A key change does not make up for repeats that fell due before it, while advance_to() makes each
 * one up to its time, so the tests differ in whether they advance first. The last tests check the
 * look-ups from characters and key names to make codes.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/scan_codes.h"

namespace kavra {
namespace {

// The two-character key text of a key without a character: code 0, then `second`.
std::string extended(int second) {
  // The braces list the characters, so the zero byte is kept and the length is 2. Built from a C
  // string, the text would end at the zero.
  return std::string{'\0', static_cast<char>(second)};
}

class KeyboardTest : public ::testing::Test {
 protected:
  // Reads the byte from memory and not from the keyboard, so it sees what a program peeking at
  // that address would see.
  std::uint8_t flag_byte() const {
    return memory.read(Memory::kBiosDataSegment, Memory::kKeyboardFlagsOffset);
  }
  // Press and release share one moment, so the key is up again before a repeat can come due.
  void type(std::uint8_t code, double at_s = 0) {
    keyboard.press(code, at_s);
    keyboard.release(code, at_s);
  }
  // Empties the buffer as well as returning it; some tests call it just to discard the text of the
  // first press.
  std::vector<std::string> read_all() {
    std::vector<std::string> keys;
    while (keyboard.has_key()) keys.push_back(keyboard.read_key());
    return keys;
  }

  // Must stay above the keyboard, which is built on it: members are initialized in the order they
  // are declared.
  Memory memory;
  Keyboard keyboard{memory};
};

// ----- Key texts and port codes -----

struct KeyCase {
  const char* name;
  std::vector<std::uint8_t> held;  // modifiers held down first
  bool caps_lock;
  std::uint8_t key;
  // A std::string and not a C string, because extended() texts start with a zero byte and have to
  // be compared at full length.
  std::string text;
};

// KeyboardTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KeyTextTest : public KeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTextTest, MakesTextAndMakeCode) {
  const KeyCase& c = GetParam();
  // Caps Lock is typed and let go, since its state outlasts the key, whereas the modifiers below
  // have to stay down.
  if (c.caps_lock) type(scan::kCapsLock);
  for (std::uint8_t modifier : c.held) keyboard.press(modifier, 0);
  EXPECT_FALSE(keyboard.has_key()) << "modifiers and Caps Lock make no text";
  keyboard.press(c.key, 0);
  EXPECT_EQ(keyboard.port_60h(), c.key);
  EXPECT_EQ(keyboard.read_key(), c.text);
  EXPECT_FALSE(keyboard.has_key());
  keyboard.release(c.key, 0);
  // The break code is the make code plus 128: A goes down as 30 and up as 158.
  EXPECT_EQ(keyboard.port_60h(), c.key + 128);
}

const std::vector<std::uint8_t> kNone;
const std::vector<std::uint8_t> kLeftShift{scan::kLeftShift};
const std::vector<std::uint8_t> kRightShift{scan::kRightShift};
const std::vector<std::uint8_t> kCtrl{scan::kCtrl};
const std::vector<std::uint8_t> kAlt{scan::kAlt};

// For letters Shift and Caps Lock cancel out, while digits and punctuation follow Shift alone. A
// plain function key's second byte is its own make code, F1 being 0x3B or ';'. With Shift the row
// starts at 'T' (0x54), so F10 gives 0x54 + 9 = 0x5D.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTextTest,
    ::testing::Values(KeyCase{"Letter", kNone, false, scan::kA, "a"},
                      KeyCase{"LetterLeftShift", kLeftShift, false, scan::kA, "A"},
                      KeyCase{"LetterRightShift", kRightShift, false, scan::kZ, "Z"},
                      KeyCase{"LetterCapsLock", kNone, true, scan::kQ, "Q"},
                      KeyCase{"LetterCapsLockShift", kLeftShift, true, scan::kQ, "q"},
                      KeyCase{"DigitCapsLockStaysDigit", kNone, true, scan::k1, "1"},
                      KeyCase{"DigitShift", kLeftShift, false, scan::k1 + 7, "*"},
                      KeyCase{"SemicolonShift", kRightShift, false, scan::kSemicolon, ":"},
                      KeyCase{"ApostropheShift", kLeftShift, false, scan::kApostrophe, "\""},
                      KeyCase{"GraveShift", kLeftShift, false, scan::kGrave, "~"},
                      KeyCase{"CommaCapsLockStaysComma", kNone, true, scan::kComma, ","},
                      KeyCase{"Backslash", kNone, false, scan::kBackslash, "\\"},
                      KeyCase{"CtrlA", kCtrl, false, scan::kA, "\x01"},
                      KeyCase{"CtrlZ", kCtrl, false, scan::kZ, "\x1a"},
                      KeyCase{"AltA", kAlt, false, scan::kA, extended(0x1E)},
                      KeyCase{"F1", kNone, false, scan::kF1, extended(';')},
                      KeyCase{"F2", kNone, false, scan::kF1 + 1, extended('<')},
                      KeyCase{"F3", kNone, false, scan::kF1 + 2, extended('=')},
                      KeyCase{"F10", kNone, false, scan::kF10, extended('D')},
                      KeyCase{"ShiftF1", kLeftShift, false, scan::kF1, extended('T')},
                      KeyCase{"ShiftF2", kRightShift, false, scan::kF1 + 1, extended('U')},
                      KeyCase{"ShiftF10", kLeftShift, false, scan::kF10, extended(0x5D)},
                      KeyCase{"AltF3IsNotF3", kAlt, false, scan::kF1 + 2, extended(0x6A)},
                      KeyCase{"Esc", kNone, false, scan::kEsc, "\x1b"},
                      KeyCase{"Enter", kNone, false, scan::kEnter, "\r"},
                      KeyCase{"Tab", kNone, false, scan::kTab, "\t"},
                      KeyCase{"Backspace", kNone, false, scan::kBackspace, "\b"},
                      KeyCase{"Space", kNone, false, scan::kSpace, " "},
                      KeyCase{"SpaceShift", kLeftShift, false, scan::kSpace, " "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, EveryUnshiftedCharacterComesBackFromItsKey) {
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789`-=[]\\;',./ ")) {
    const auto code = make_code_for_character(c);
    // Stops before an empty result would be dereferenced below.
    ASSERT_TRUE(code.has_value()) << c;
    type(*code);
    // Reading after each key keeps the buffer from filling up over the 48 characters.
    EXPECT_EQ(keyboard.read_key(), std::string(1, c)) << c;
  }
}

TEST_F(KeyboardTest, ModifiersKeepTheirFlagBits) {
  struct {
    std::uint8_t key;
    std::uint8_t bit;
  } const modifiers[] = {
      {scan::kRightShift, 0x01}, {scan::kLeftShift, 0x02}, {scan::kCtrl, 0x04}, {scan::kAlt, 0x08}};
  for (const auto& m : modifiers) {
    keyboard.press(m.key, 0);
    // Compares the whole byte, so a stray bit left by another modifier would show too.
    EXPECT_EQ(flag_byte(), m.bit);
    EXPECT_EQ(keyboard.port_60h(), m.key);
    keyboard.release(m.key, 0);
    EXPECT_EQ(flag_byte(), 0);
  }
  EXPECT_FALSE(keyboard.has_key());
}

TEST_F(KeyboardTest, CapsLockTogglesBit6AndClearingItRestoresLowerCase) {
  type(scan::kCapsLock);
  // The key is already up again, so the bit marks the lock and not the key being held.
  EXPECT_EQ(flag_byte(), 0x40);
  type(scan::kA);
  // The play loop clears the bit: case follows Shift alone again.
  memory.write(Memory::kBiosDataSegment, Memory::kKeyboardFlagsOffset, flag_byte() & 0xBF);
  type(scan::kA);
  // Two strokes toggle the bit on and off, ending at the 0 that the write above left.
  type(scan::kCapsLock);
  type(scan::kCapsLock);
  EXPECT_EQ(flag_byte(), 0);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"A", "a"}));
}

TEST_F(KeyboardTest, FullBufferDropsTextButPortStillGetsCode) {
  // Works only while the capacity is at most 15; with more room Z's text would fit and be the last
  // one read.
  for (int i = 0; i < 15; ++i) type(scan::kA);
  keyboard.press(scan::kZ, 0);
  EXPECT_EQ(keyboard.port_60h(), scan::kZ);
  const auto keys = read_all();
  EXPECT_EQ(keys.size(), Keyboard::kBufferCapacity);
  EXPECT_EQ(keys.back(), "a");
  // Z is still held although its text was dropped. Without this release the next press would be
  // ignored as that of a held key.
  keyboard.release(scan::kZ, 0);
  type(scan::kZ);
  EXPECT_EQ(keyboard.read_key(), "z");
}

TEST_F(KeyboardTest, PressOfHeldKeyAndReleaseOfUpKeyAreIgnored) {
  keyboard.press(scan::kA, 0);
  keyboard.press(scan::kA, 0.1);
  keyboard.release(scan::kZ, 0.1);
  // An ignored release leaves no break code; otherwise the port would show Z's make code plus 128.
  EXPECT_EQ(keyboard.port_60h(), scan::kA);
  EXPECT_EQ(read_all().size(), 1u);
}

// ----- Auto-repeat -----

TEST_F(KeyboardTest, HeldKeyRepeatsAfterHalfASecondThenAbout11TimesASecond) {
  keyboard.press(scan::kA, 0);
  // Discards the text of the press itself, so that later reads hold repeats alone.
  read_all();
  EXPECT_FALSE(keyboard.advance_to(0.499));
  EXPECT_DOUBLE_EQ(keyboard.next_repeat_s(), 0.5);
  EXPECT_TRUE(keyboard.advance_to(0.5));
  EXPECT_EQ(read_all(), std::vector<std::string>{"a"});
  EXPECT_DOUBLE_EQ(keyboard.next_repeat_s(), 0.5 + 1 / 10.9);
  // Repeats at 0.5 + k / 10.9 for k = 1..10 fall within the next second.
  EXPECT_TRUE(keyboard.advance_to(1.5));
  // The tenth falls at about 1.417 and the eleventh at 1.509, just past the end. One late
  // advance_to() makes all ten.
  EXPECT_EQ(read_all().size(), 10u);
}

TEST_F(KeyboardTest, RepeatPutsMakeCodeOnPortAndFollowsShiftOfItsMoment) {
  keyboard.press(scan::kA, 0);
  keyboard.press(scan::kLeftShift, 0.3);
  EXPECT_EQ(keyboard.port_60h(), scan::kLeftShift);
  // The repeat at 0.5 is made with Shift down and gives "A". The next, at about 0.592, comes after
  // Shift went up at 0.55 and gives "a".
  keyboard.advance_to(0.5);
  EXPECT_EQ(keyboard.port_60h(), scan::kA);
  keyboard.release(scan::kLeftShift, 0.55);
  keyboard.advance_to(0.6);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a", "A", "a"}));
}

TEST_F(KeyboardTest, LatestPressedKeyTakesOverTheRepeat) {
  keyboard.press(scan::kA, 0);
  keyboard.press(scan::kZ, 0.25);
  // A would have repeated at 0.5, but Z's press at 0.25 replaced it and started a new delay,
  // ending at 0.75.
  EXPECT_FALSE(keyboard.advance_to(0.74));
  EXPECT_TRUE(keyboard.advance_to(0.75));
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a", "z", "z"}));
}

TEST_F(KeyboardTest, ReleasingAnotherKeyKeepsTheRepeatReleasingItStopsIt) {
  keyboard.press(scan::kZ, 0);
  keyboard.press(scan::kA, 0.25);
  // Z lost the repeat to A at 0.25, so letting it go leaves A's first repeat due at 0.75.
  keyboard.release(scan::kZ, 0.5);
  EXPECT_TRUE(keyboard.advance_to(0.75));
  EXPECT_EQ(keyboard.port_60h(), scan::kA);
  keyboard.release(scan::kA, 0.8);
  EXPECT_EQ(keyboard.next_repeat_s(), Keyboard::kNever);
  EXPECT_FALSE(keyboard.advance_to(5));
  EXPECT_EQ(keyboard.port_60h(), scan::kA + 128);
}

// A host that comes late to a key change (A held since 0, due to repeat at 0.5 + k / 10.9)
// must not hand the program the repeats it missed beside the change: the program takes the
// port's code as the key of the text it reads, so a repeat's "a" beside A's break code
// struck A anew and left it marked, and beside Z's make code it made Z's own text look like
// a repeat. The late repeats are dropped; the typematic keeps its beat.
struct LateChange {
  const char* name;
  std::uint8_t make_code;
  bool down;
  std::vector<std::string> texts;  // in the buffer after the change
  std::uint8_t port;
  // kNever when no key is left repeating, otherwise the host time of the next beat.
  double next_repeat_s;
};

void PrintTo(const LateChange& change, std::ostream* out) {
  *out << change.name;
}

class LateKeyChange : public KeyboardTest, public ::testing::WithParamInterface<LateChange> {};

TEST_P(LateKeyChange, DropsTheRepeatsThatFellDueAndKeepsTheBeat) {
  const LateChange& change = GetParam();
  // The time is not advanced before the change at 1.0, so six repeats, from 0.5 to about 0.959,
  // have fallen due unmade.
  keyboard.press(scan::kA, 0);
  if (change.down) {
    keyboard.press(change.make_code, 1.0);
  } else {
    keyboard.release(change.make_code, 1.0);
  }
  EXPECT_EQ(read_all(), change.texts);
  EXPECT_EQ(keyboard.port_60h(), change.port);
  if (change.next_repeat_s == Keyboard::kNever) {
    EXPECT_EQ(keyboard.next_repeat_s(), Keyboard::kNever);
  } else {
    // Adding up intervals can differ in the last bits from the expected sum, hence the tolerance;
    // kNever is compared exactly.
    EXPECT_NEAR(keyboard.next_repeat_s(), change.next_repeat_s, 1e-9);
  }
}

// A new key restarts the delay: 1.0 + 0.5 = 1.5. A modifier leaves A's beat alone, so the next
// repeat is the first one after 1.0, at 0.5 + 6 / 10.9, about 1.05.
INSTANTIATE_TEST_SUITE_P(
    AfterRepeatsFellDue, LateKeyChange,
    ::testing::Values(
        LateChange{"ItsRelease", scan::kA, false, {"a"}, scan::kA + 128, Keyboard::kNever},
        LateChange{"AnotherKey", scan::kZ, true, {"a", "z"}, scan::kZ, 1.5},
        LateChange{"AModifier",
                   scan::kCtrl,
                   true,
                   {"a"},
                   scan::kCtrl,
                   0.5 + 6 * Keyboard::kRepeatInterval_s}),
    [](const ::testing::TestParamInfo<LateChange>& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, RepeatsMadeInTimeStayAheadOfTheNextChange) {
  keyboard.press(scan::kA, 0);
  // Makes the repeats of 0.5 and about 0.592, which with the press gives three texts. The release
  // at 0.65 comes before the next beat at about 0.683, so it drops none.
  EXPECT_TRUE(keyboard.advance_to(0.6));
  keyboard.release(scan::kA, 0.65);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(keyboard.port_60h(), scan::kA + 128);
}

TEST_F(KeyboardTest, ModifierDoesNotTakeOverTheRepeat) {
  keyboard.press(scan::kA, 0);
  keyboard.press(scan::kCtrl, 0.4);
  EXPECT_TRUE(keyboard.advance_to(0.5));
  // The repeat stays with A but is translated with Ctrl held, so it gives Ctrl+A.
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a", "\x01"}));
}

TEST_F(KeyboardTest, ReleaseAllReleasesInPressOrder) {
  keyboard.press(scan::kLeftShift, 0);
  keyboard.press(scan::kZ, 0);
  keyboard.press(scan::kA, 0);
  keyboard.release_all(0.1);
  // The port keeps only the latest code, so A's break code shows that the key pressed last was
  // released last.
  EXPECT_EQ(keyboard.port_60h(), scan::kA + 128);
  EXPECT_EQ(flag_byte(), 0);
  EXPECT_FALSE(keyboard.is_down(scan::kZ));
  EXPECT_EQ(keyboard.next_repeat_s(), Keyboard::kNever);
}

// ----- Scan code look-ups -----

TEST(ScanCodes, CharacterLookUp) {
  const std::pair<char, int> cases[] = {
      {'a', 0x1E}, {'q', 0x10},  {'p', 0x19}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32}, {'1', 0x02},
      {'0', 0x0B}, {'-', 0x0C},  {'=', 0x0D}, {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {'\'', 0x28},
      {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35}, {' ', 0x39}};
  for (const auto& [c, code] : cases) EXPECT_EQ(make_code_for_character(c), code) << c;
  // Only characters made without Shift are found: 'A' and '!' need Shift, so the caller gets no
  // code and not that of the key they share.
  EXPECT_EQ(make_code_for_character('A'), std::nullopt);
  EXPECT_EQ(make_code_for_character('!'), std::nullopt);
}

TEST(ScanCodes, KeyNameLookUp) {
  const std::pair<const char*, int> cases[] = {
      {"a", 0x1E},      {"9", 0x0A},     {"\\", 0x2B},  {"space", 0x39},
      {"f1", 0x3B},     {"F3", 0x3D},    {"f10", 0x44}, {"lshift", 0x2A},
      {"rshift", 0x36}, {"ctrl", 0x1D},  {"alt", 0x38}, {"capslock", 0x3A},
      {"esc", 0x01},    {"enter", 0x1C}, {"tab", 0x0F}, {"backspace", 0x0E}};
  for (const auto& [name, code] : cases) EXPECT_EQ(make_code_for_key_name(name), code) << name;
  // Function key names run from f1 to f10 without a leading zero, and a Shift key must be named by
  // its side.
  for (const char* bad : {"", "f0", "f11", "f01", "shift", "bogus", " "}) {
    EXPECT_EQ(make_code_for_key_name(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kavra
