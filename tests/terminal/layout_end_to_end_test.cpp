// The real binary in tmux, which passes on only the characters typed: on a German or French
// layout, the characters of each physical key play the note of that key's US position,
// with the layout named on the command line or found in the system's settings. And what
// --help says of the layout, and an unknown one refused.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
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
            "German_from_the_system", "XKB_DEFAULT_LAYOUT=de", "", {"Y", "ö"}, {"o0c#", "o2e"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(LayoutOption, HelpSaysWhichLayoutAndWhereFromAndAnUnknownOneIsRefused) {
  const std::string help = command_output("env XKB_DEFAULT_LAYOUT=de " KAVRA_BINARY " --help");
  EXPECT_TRUE(contains(help, "reads de (German), from XKB_DEFAULT_LAYOUT.")) << help;
  const std::string chosen =
      command_output("env XKB_DEFAULT_LAYOUT=de " KAVRA_BINARY " --help --layout 'fr(oss)'");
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
