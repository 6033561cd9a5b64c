// Keyboard layouts: the characters of a user's layout, read from xkeyboard-config, become
// the physical keys that type them (as the US keyboard names them), in every form a
// terminal sends them; and the layout is chosen from the option, the environment and the
// system's keyboard setting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/key_router.h"
#include "frontend/terminal/layout_choice.h"
#include "frontend/terminal/layout_from_xkb.h"
#include "frontend/terminal/terminal_layout.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

bool xkb_data_installed() {
  struct stat info {};
  return ::stat("/usr/share/X11/xkb/symbols/us", &info) == 0;
}

LayoutTable load(const std::string& layout, const std::string& variant = "") {
  std::string error;
  auto loaded = load_layout_from_xkb(LayoutName{layout, variant}, error);
  EXPECT_TRUE(loaded) << error;
  return loaded ? std::move(loaded->table) : LayoutTable{};
}

std::string utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// What the decoder makes of `bytes`: "make shift ctrl" per key, in order.
std::string keys_of(const LayoutTable& table, const std::string& bytes) {
  InputDecoder decoder(table);
  std::vector<InputEvent> events;
  decoder.feed(bytes, 1.0, events);
  decoder.advance_to(10.0, events);
  std::string text;
  for (const InputEvent& event : events) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      if (!text.empty()) text += ", ";
      text += std::to_string(key->make_code) + (key->modifiers.shift ? " shift" : "") +
              (key->modifiers.alt ? " alt" : "") + (key->modifiers.ctrl ? " ctrl" : "");
    }
  }
  return text;
}

LayoutSettings layout_option(const char* name) {
  LayoutSettings settings;
  settings.option = name;
  return settings;
}

std::string key_text(std::uint8_t make_code, bool shift) {
  return std::to_string(make_code) + (shift ? " shift" : "");
}

// The organ's keys that type characters, row by row as the US keyboard labels them.
constexpr std::string_view kOrganKeys = "zxcvbnm,./asdfghjkl;'qwertyuiop[]1234567890-=\\";

// What a layout types at each of the organ's keys, unshifted and with Shift. Dead keys are
// written as the character they give struck twice.
struct LayoutCase {
  const char* layout;
  std::u32string unshifted;
  std::u32string shifted;
};

const LayoutCase kLayouts[] = {
    {"us", U"zxcvbnm,./asdfghjkl;'qwertyuiop[]1234567890-=\\",
     U"ZXCVBNM<>?ASDFGHJKL:\"QWERTYUIOP{}!@#$%^&*()_+|"},
    {"uk", U"zxcvbnm,./asdfghjkl;'qwertyuiop[]1234567890-=#",
     U"ZXCVBNM<>?ASDFGHJKL:@QWERTYUIOP{}!\"£$%^&*()_+~"},
    {"de", U"yxcvbnm,.-asdfghjklöäqwertzuiopü+1234567890ß´#",
     U"YXCVBNM;:_ASDFGHJKLÖÄQWERTZUIOPÜ*!\"§$%&/()=?`'"},
    {"fr", U"wxcvbn,;:!qsdfghjklmùazertyuiop^$&é\"'(-è_çà)=*",
     U"WXCVBN?./§QSDFGHJKLM%AZERTYUIOP¨£1234567890°+µ"},
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
  *out << layout.layout;
}

class OrganKeysOnALayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    if (!xkb_data_installed()) GTEST_SKIP() << "xkeyboard-config's data is not installed";
  }
};

TEST_P(OrganKeysOnALayout, EveryKeyWithAndWithoutShiftIsItsPhysicalKey) {
  const LayoutCase& layout = GetParam();
  ASSERT_EQ(layout.unshifted.size(), kOrganKeys.size());
  ASSERT_EQ(layout.shifted.size(), kOrganKeys.size());
  const LayoutTable table = load(layout.layout == std::string("uk") ? "gb" : layout.layout);
  for (std::size_t i = 0; i < kOrganKeys.size(); ++i) {
    const std::uint8_t make_code = *make_code_for_character(kOrganKeys[i]);
    EXPECT_EQ(keys_of(table, utf8(layout.unshifted[i])), key_text(make_code, false))
        << "the US " << kOrganKeys[i] << " key";
    EXPECT_EQ(keys_of(table, utf8(layout.shifted[i])), key_text(make_code, true))
        << "the US " << kOrganKeys[i] << " key with Shift";
  }
  // F1 and F2 end the organ; they are function keys on every layout.
  EXPECT_EQ(keys_of(table, "\x1bOP\x1b[1;2P\x1bOQ\x1b[1;2Q"),
            key_text(scan::kF1, false) + ", " + key_text(scan::kF1, true) + ", " +
                key_text(scan::kF1 + 1, false) + ", " + key_text(scan::kF1 + 1, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OrganKeysOnALayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.layout);
                         });

TEST(UsLayoutTable, TheBuiltInUsTableAgreesWithXkeyboardConfigsUs) {
  if (!xkb_data_installed()) GTEST_SKIP() << "xkeyboard-config's data is not installed";
  const LayoutTable built_in = LayoutTable::us();
  const LayoutTable read = load("us");
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    EXPECT_EQ(built_in.key_for(c), read.key_for(c)) << static_cast<char>(c);
  }
}

class OtherCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xkb_data_installed()) GTEST_SKIP() << "xkeyboard-config's data is not installed";
  }
};

TEST_F(OtherCharacters, AltGrAndDeadKeyCharactersCountAsTheirKey) {
  const LayoutTable de = load("de");
  const LayoutTable fr = load("fr");
  struct Case {
    const LayoutTable& table;
    const char* text;
    std::string keys;
  };
  const Case cases[] = {
      {de, "@", key_text(scan::kQ, false)},            // AltGr+q
      {de, "{", key_text(scan::k1 + 6, false)},        // AltGr+7
      {de, "\\", key_text(scan::kMinus, false)},       // AltGr+ß
      {de, "é", key_text(scan::kQ + 2, false)},        // dead acute, then e
      {de, "É", key_text(scan::kQ + 2, true)},         // dead acute, then Shift+e
      {de, "^", key_text(scan::kGrave, false)},        // the dead circumflex's own character
      {fr, "@", key_text(scan::k0, false)},            // AltGr+à
      {fr, "ê", key_text(scan::kQ + 2, false)},        // dead circumflex, then e
      {fr, "^", key_text(scan::kLeftBracket, false)},  // the dead key before AltGr+9
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.table, c.text), c.keys) << c.text;
}

// Every character is some key going down, so "press any key" takes it: one of no key of
// the organ is the key that plays no note, and ASCII the layout lacks is the US key.
TEST_F(OtherCharacters, CharactersOfNoOrganKeyAreStillAKeyThatPlaysNothing) {
  const LayoutTable de = load("de");
  const LayoutTable ru = load("ru");
  const std::string no_note = key_text(kNoNoteKey, false);
  struct Case {
    const LayoutTable& table;
    const char* text;
    std::string keys;
  };
  const Case cases[] = {
      // '<' and '>' are on the ISO keyboard's extra key, which the PC keyboard lacks.
      {de, "<a>", no_note + ", " + key_text(scan::kA, false) + ", " + no_note},
      // '€' and 'ö' are on no key of the US layout.
      {LayoutTable::us(), "€aö", no_note + ", " + key_text(scan::kA, false) + ", " + no_note},
      // Latin with a Cyrillic layout chosen: the system's layout is switched to Latin.
      {ru, "aZя",
       key_text(scan::kA, false) + ", " + key_text(scan::kZ, true) + ", " +
           key_text(scan::kZ, false)},
      {ru, "é", no_note},
      {ru, "\x1b[233u", no_note},  // é as a kitty key code
      {de, "\xe2\x82", ""},        // an unfinished character waits, then is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.table, c.text), c.keys) << c.text;
}

TEST_F(OtherCharacters, AltAndCtrlFindTheKeyOfTheLayout) {
  const LayoutTable de = load("de");
  EXPECT_EQ(keys_of(de, "\x1by"), key_text(scan::kZ, false) + " alt");
  EXPECT_EQ(keys_of(de, "\x1b\xc3\xb6"), key_text(scan::kSemicolon, false) + " alt");  // Alt+ö
  EXPECT_EQ(keys_of(de, "\x19"), key_text(scan::kZ, false) + " ctrl");                 // Ctrl+y
  EXPECT_EQ(keys_of(de, "\x1a"), key_text(*make_code_for_character('y'), false) + " ctrl");
}

// Key codes of the kitty keyboard protocol, as kitty sends them on a German layout with
// alternate keys asked for: the key code is the layout's character, the base-layout key the
// US one. A terminal that sends no base-layout key leaves the layout to say which key it is.
TEST_F(OtherCharacters, KittyKeyCodesPreferTheBaseLayoutKeyElseTheLayout) {
  const LayoutTable de = load("de");
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"y with base z", "\x1b[121::122u", key_text(scan::kZ, false)},
      {"Shift+y with base z", "\x1b[121:89:122;2u", key_text(scan::kZ, true)},
      {"ö with base ;", "\x1b[246::59u", key_text(scan::kSemicolon, false)},
      {"y release with base z", "\x1b[121::122;1:3u", key_text(scan::kZ, false)},
      {"y without base", "\x1b[121u", key_text(scan::kZ, false)},
      {"ö without base", "\x1b[246u", key_text(scan::kSemicolon, false)},
      {"z without base", "\x1b[122;5u", key_text(*make_code_for_character('y'), false) + " ctrl"},
      {"modifyOtherKeys ö", "\x1b[27;3;246~", key_text(scan::kSemicolon, false) + " alt"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(de, c.bytes), c.keys) << c.name;
  // A key code that the layout lacks (a Latin letter on a Cyrillic layout) is the US key.
  EXPECT_EQ(keys_of(load("ru"), "\x1b[122u"), key_text(scan::kZ, false));
}

TEST_F(OtherCharacters, CtrlCAndCtrlZAreTheLettersOfTheLayout) {
  const LayoutTable de = load("de");
  const CtrlKeys keys = CtrlKeys::of(de);
  EXPECT_EQ(keys.end, *make_code_for_character('c'));
  EXPECT_EQ(keys.suspend, *make_code_for_character('y')) << "z is where US y is";
  KeyRouter router(KeyTier::kInferred, ReleaseInference::Timing{}, keys);
  std::vector<MachineKey> out;
  const KeyEvent ctrl_z{*make_code_for_character('y'), Modifiers{false, false, true}};
  EXPECT_EQ(router.route(ctrl_z, 1.0, out), KeyRequest::kSuspend);
  const KeyEvent ctrl_us_z{scan::kZ, Modifiers{false, false, true}};
  EXPECT_EQ(router.route(ctrl_us_z, 1.1, out), KeyRequest::kNone);
}

TEST_F(OtherCharacters, AVariantIsItsOwnLayout) {
  // Without dead keys, German's ´ and ^ are characters of their own keys at once.
  const LayoutTable plain = load("de", "nodeadkeys");
  EXPECT_EQ(keys_of(plain, "´"), key_text(scan::kEquals, false));
  EXPECT_EQ(keys_of(plain, "é"), key_text(kNoNoteKey, false)) << "no dead key composes it";
}

TEST_F(OtherCharacters, EveryLayoutTheOptionPromisesLoadsAndAnUnknownOneIsAnError) {
  for (const char* name :
       {"us", "uk", "de", "fr", "es", "it", "ch", "se", "no", "dk", "pt", "be", "latam"}) {
    std::string error;
    const auto layout = resolve_terminal_layout(layout_option(name), error);
    ASSERT_TRUE(layout) << name << ": " << error;
    EXPECT_TRUE(layout->problem.empty()) << name << ": " << layout->problem;
    EXPECT_FALSE(layout->description.empty()) << name;
    EXPECT_TRUE(layout->table.key_for(U'a')) << name;
  }
  std::string error;
  EXPECT_FALSE(resolve_terminal_layout(layout_option("xx"), error));
  EXPECT_NE(error.find("\"xx\""), std::string::npos) << error;
}

TEST(LayoutChoice, FirstOfOptionEnvironmentAndKeyboardFileElseUs) {
  const std::string file = "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr,us\"\nXKBVARIANT=\"oss,\"\n";
  struct Case {
    const char* name;
    LayoutSettings settings;
    LayoutChoice expected;
  };
  const Case cases[] = {
      {"nothing set", {}, {{"us", ""}, ""}},
      {"the keyboard file, first of its list, with its variant",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, file},
       {{"fr", "oss"}, "/etc/default/keyboard"}},
      {"XKB_DEFAULT_LAYOUT before the file",
       {std::nullopt, std::nullopt, "de", "nodeadkeys", file},
       {{"de", "nodeadkeys"}, "XKB_DEFAULT_LAYOUT"}},
      {"KAVRA_LAYOUT before XKB_DEFAULT_LAYOUT, its variant not",
       {std::nullopt, "uk", "de", "nodeadkeys", file},
       {{"gb", ""}, "KAVRA_LAYOUT"}},
      {"the option first, a variant in brackets",
       {"de(nodeadkeys)", "uk", "fr", std::nullopt, file},
       {{"de", "nodeadkeys"}, "--layout"}},
      {"empty settings count as unset",
       {"", "", "", std::nullopt, "XKBLAYOUT=\"\"\n"},
       {{"us", ""}, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_layout(c.settings), c.expected) << c.name;
}

TEST(LayoutChoice, KeyboardFileSettingsReadAsTheShellWould) {
  const std::string text =
      "# XKBLAYOUT=\"no\"\n"
      "XKBLAYOUTS=\"se\"\n"
      "XKBLAYOUT=de\n"
      "  export XKBVARIANT='nodeadkeys'  \n"
      "XKBLAYOUT=\"ch\"\r\n";
  EXPECT_EQ(setting_in_file(text, "XKBLAYOUT"), "ch");
  EXPECT_EQ(setting_in_file(text, "XKBVARIANT"), "nodeadkeys");
  EXPECT_EQ(setting_in_file(text, "XKBOPTIONS"), std::nullopt);
}

TEST(LayoutChoice, ALayoutFromTheSystemThatCannotBeReadGivesWayToUs) {
  std::string error;
  const LayoutSettings settings{std::nullopt, std::nullopt, "xx", std::nullopt, std::nullopt};
  const auto layout = resolve_terminal_layout(settings, error);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->choice.name, (LayoutName{"us", ""}));
  EXPECT_NE(layout->problem.find("XKB_DEFAULT_LAYOUT"), std::string::npos) << layout->problem;
  // The help wraps the problem to 80 columns: read it on one line.
  std::string help = layout_help(*layout);
  std::replace(help.begin(), help.end(), '\n', ' ');
  EXPECT_NE(help.find(layout->problem), std::string::npos) << help;
  EXPECT_EQ(keys_of(layout->table, "z"), key_text(scan::kZ, false));
}

TEST(LayoutChoice, HelpSaysWhichLayoutAndWhereFrom) {
  if (!xkb_data_installed()) GTEST_SKIP() << "xkeyboard-config's data is not installed";
  std::string error;
  const auto layout = resolve_terminal_layout(
      LayoutSettings{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "XKBLAYOUT=de\n"},
      error);
  ASSERT_TRUE(layout) << error;
  EXPECT_NE(layout_help(*layout).find("reads de (German), from /etc/default/keyboard."),
            std::string::npos)
      << layout_help(*layout);
}

}  // namespace
}  // namespace kavra::terminal
