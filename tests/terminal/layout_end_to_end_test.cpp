// The real binary in tmux, which passes on only the characters typed: on a German or French
// layout, the characters of each physical key play the note of that key's US position,
// with the layout named on the command line or found in the system's settings. In kitty on
// a German X server, where the terminal reports each key's position itself. And what
// --help says of the layout, and an unknown one refused.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "support/child_process.h"
#include "support/x_display.h"
#include "tmux_organ.h"

namespace kavra::testing {
namespace {

// The notes of the music strings the organ played, in order ("o0c" for "mbmlt32l1o0c").
std::vector<std::string> notes_played(const std::string& transcript) {
  std::vector<std::string> notes;
  const std::string mark = "play \"mbmlt32l1";
  for (std::size_t at = transcript.find(mark); at != std::string::npos;
       at = transcript.find(mark, at + 1)) {
    const std::size_t begin = at + mark.size();
    notes.push_back(transcript.substr(begin, transcript.find('"', begin) - begin));
  }
  return notes;
}

struct LayoutCase {
  const char* name;
  const char* environment;
  const char* arguments;
  std::vector<std::string> characters;  // typed one at a time, each a literal
  std::vector<std::string> notes;       // what the US keys at their places play
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
  *out << layout.name;
}

class TmuxLayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TmuxLayout, EachCharacterPlaysTheNoteOfItsPhysicalKey) {
  const LayoutCase& layout = GetParam();
  TmuxOrgan organ(25, 80, layout.environment, layout.arguments);
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }))
      << organ.tmux("capture-pane -p -t organ");
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }));
  for (std::size_t i = 0; i < layout.characters.size(); ++i) {
    organ.keys("-l '" + layout.characters[i] + "'");
    ASSERT_TRUE(eventually([&] { return notes_played(organ.transcript()).size() > i; }))
        << "nothing played for " << layout.characters[i];
  }
  EXPECT_EQ(notes_played(organ.transcript()), layout.notes);
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TmuxLayout,
    ::testing::Values(
        // German: y and z change places, ö is where the US ; is.
        LayoutCase{"German_by_option", "", "--layout de", {"y", "z", "ö"}, {"o0c", "o2a", "o2e"}},
        // French: w is where the US z is, a where q is, & where 1 is.
        LayoutCase{"French_by_option", "", "--layout fr", {"w", "a", "&"}, {"o0c", "o2c", "o3c"}},
        // The layout found in the system's settings, with Shift through the layout: Y is
        // the US Z, the sharp of o0c.
        LayoutCase{
            "German_from_the_system", "XKB_DEFAULT_LAYOUT=de", "", {"Y", "ö"}, {"o0c#", "o2e"}},
        // Russian, with the welcome screen left by a Latin "a" (the system's layout switched
        // to Latin): я is where the US z is, and Latin x is the US x key.
        LayoutCase{"Russian_and_Latin", "", "--layout ru", {"я", "x"}, {"o0c", "o0d"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Any key leaves the welcome screen, a character that no key of the organ types too; in
// play that character sounds nothing, and the keys after it play as before.
struct NoNoteCase {
  const char* name;
  const char* arguments;
  const char* character;
};

void PrintTo(const NoNoteCase& c, std::ostream* out) {
  *out << c.name;
}

class TmuxNoNoteCharacter : public ::testing::TestWithParam<NoNoteCase> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TmuxNoNoteCharacter, LeavesTheWelcomeScreenAndPlaysNothing) {
  const NoNoteCase& c = GetParam();
  TmuxOrgan organ(25, 80, "", c.arguments);
  ASSERT_TRUE(eventually([&] { return organ.shows(25, 30, "Press any key to play."); }))
      << organ.tmux("capture-pane -p -t organ");
  organ.keys(std::string("-l '") + c.character + "'");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }))
      << organ.tmux("capture-pane -p -t organ");
  organ.keys(std::string("-l '") + c.character + "'");
  organ.keys("-l x");
  ASSERT_TRUE(eventually([&] { return !notes_played(organ.transcript()).empty(); }));
  EXPECT_EQ(notes_played(organ.transcript()), std::vector<std::string>{"o0d"});
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Characters, TmuxNoNoteCharacter,
                         ::testing::Values(NoNoteCase{"Euro_sign_on_us", "", "€"},
                                           NoNoteCase{"Cyrillic_on_us", "", "я"},
                                           NoNoteCase{"Iso_key_on_German", "--layout de", "<"},
                                           NoNoteCase{"Accented_on_Russian", "--layout ru", "é"}),
                         [](const ::testing::TestParamInfo<NoNoteCase>& info) {
                           return std::string(info.param.name);
                         });

// kitty reports the key of the base layout (the US key at the same place) beside the
// character, so the organ plays by position even with its own layout left at us; the keys
// are pressed by their X key codes (Linux's + 8), as a German keyboard would press them.
TEST(KittyOnAGermanLayout, ThePhysicalKeysPlayTheNotesOfTheirUsPositions) {
  for (const char* program : {"kitty", "setxkbmap", "xdotool", "Xvfb"}) {
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  XDisplay display;
  if (!display.ok()) GTEST_SKIP() << display.problem();
  run_command("setxkbmap -display " + display.name() + " de");
  ASSERT_TRUE(contains(run_command("setxkbmap -display " + display.name() + " -query"), "de"));

  ScratchFolder folder;
  ChildProcess::Options options;
  // No user configuration, and room for the organ's 80x25 cells.
  options.arguments = {"kitty", "--config", "NONE"};
  for (const char* setting :
       {"shell_integration=disabled", "update_check_interval=0", "remember_window_size=no",
        "initial_window_width=90c", "initial_window_height=30c"}) {
    options.arguments.insert(options.arguments.end(), {"-o", setting});
  }
  options.arguments.insert(options.arguments.end(), {"--title", "KAVRA in kitty", KAVRA_BINARY});
  options.environment = {{"DISPLAY", display.name()},
                         {"WAYLAND_DISPLAY", ""},
                         {"KAVRA_LAYOUT", "us"},
                         {"SDL_AUDIODRIVER", "dummy"},
                         {"KAVRA_TRANSCRIPT", folder.file("transcript")}};
  options.stderr_path = folder.file("kitty-errors");
  ChildProcess kitty(options);
  const unsigned long window = display.wait_for_window("KAVRA in kitty", kPatience_s);
  // kitty draws with OpenGL 3.3; without it (no Mesa here) it opens no window.
  if (window == 0)
    GTEST_SKIP() << "kitty opened no window: " << read_file(folder.file("kitty-errors"));
  display.xdotool("windowfocus --sync " + std::to_string(window));
  auto transcript = [&] { return read_file(folder.file("transcript")); };

  // The first a leaves the welcome screen, once the organ is up; the next one plays.
  ASSERT_TRUE(eventually([&] {
    display.xdotool("key 38");
    pause(0.3);
    return !notes_played(transcript()).empty();
  })) << read_file(folder.file("kitty-errors"));
  const std::size_t before = notes_played(transcript()).size();
  struct Key {
    std::vector<int> codes;  // X key codes, held together in this order
    const char* note;
  };
  const Key keys[] = {
      {{52}, "o0c"},       // y on the German keyboard, where the US z is
      {{29}, "o2a"},       // z, where the US y is
      {{47}, "o2e"},       // ö, where the US ; is
      {{50, 52}, "o0c#"},  // Shift+y: the US Z
      {{108, 24}, "o2c"},  // AltGr+q types @, and is still the q key
  };
  std::vector<std::string> expected;
  for (const Key& key : keys) {
    std::string down, up;
    for (int code : key.codes) {
      down += " keydown " + std::to_string(code);
      up = " keyup " + std::to_string(code) + up;
    }
    display.xdotool(down);
    expected.push_back(key.note);
    EXPECT_TRUE(eventually([&] {
      return notes_played(transcript()).size() >= before + expected.size();
    })) << "nothing played for"
        << down;
    display.xdotool(up);
  }
  const std::vector<std::string> notes = notes_played(transcript());
  ASSERT_GE(notes.size(), before);
  EXPECT_EQ(
      std::vector<std::string>(notes.begin() + static_cast<std::ptrdiff_t>(before), notes.end()),
      expected);
  display.xdotool("key 69");  // F3
  EXPECT_TRUE(eventually([&] { return contains(transcript(), "exit"); }));
  EXPECT_TRUE(kitty.wait_for_exit(kPatience_s).has_value()) << "kitty ends with the organ";
}

TEST(LayoutOption, HelpSaysWhichLayoutAndWhereFromAndAnUnknownOneIsRefused) {
  const std::string help = run_command("env XKB_DEFAULT_LAYOUT=de " KAVRA_BINARY " --help");
  EXPECT_TRUE(contains(help, "reads de (German), from XKB_DEFAULT_LAYOUT.")) << help;
  const std::string chosen =
      run_command("env XKB_DEFAULT_LAYOUT=de " KAVRA_BINARY " --help --layout 'fr(oss)'");
  EXPECT_TRUE(contains(chosen, "reads fr(oss) (French (alt.)), from --layout.")) << chosen;
  if (!tmux_available()) return;
  TmuxOrgan refused(25, 80, "", "--layout xx");
  ASSERT_TRUE(eventually([&] { return refused.ended(); }));
  EXPECT_EQ(refused.status(), 2);
  EXPECT_TRUE(refused.shows_anywhere("kavra: xkeyboard-config has no keyboard layout \"xx\""))
      << refused.tmux("capture-pane -p -t organ");
}

}  // namespace
}  // namespace kavra::testing
