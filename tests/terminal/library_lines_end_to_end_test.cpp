// The sound and video libraries never speak on the user's screen: the real binary where they
// fail (--sound-check without a sound card, the window without XDG_RUNTIME_DIR, MIDI
// without an ALSA sequencer) says one line of its own, naming the file that keeps what
// the libraries said, and the file holds their lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "support/child_process.h"
#include "tmux_organ.h"

namespace kavra::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

struct FailingCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  int status;
  const char* kavra_says;    // in KAVRA's own line
  const char* library_said;  // in the libraries' file
};

void PrintTo(const FailingCase& c, std::ostream* out) {
  *out << c.name;
}

class LibrariesOffScreen : public ::testing::TestWithParam<FailingCase> {};

TEST_P(LibrariesOffScreen, OneLineOfKavrasOwnNamesTheFileThatKeepsTheirs) {
  const FailingCase& c = GetParam();
  ScratchFolder folder;
  ::mkdir(folder.file("run").c_str(), 0700);
  ChildProcess::Options options;
  options.arguments = {KAVRA_BINARY};
  options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
  options.environment = c.environment;
  options.environment["XDG_STATE_HOME"] = folder.file("state");
  if (!options.environment.contains("XDG_RUNTIME_DIR")) {
    options.environment["XDG_RUNTIME_DIR"] = folder.file("run");  // no sound server there
  }
  options.stdout_path = folder.file("stdout");
  options.stderr_path = folder.file("stderr");
  ChildProcess kavra(options);
  ASSERT_TRUE(kavra.started());
  EXPECT_EQ(kavra.wait_for_exit(kPatience_s), c.status);

  const std::string log = folder.file("state") + "/kavra/library-messages.log";
  const std::vector<std::string> said = lines_of(read_file(folder.file("stderr")));
  ASSERT_EQ(said.size(), 1u) << read_file(folder.file("stderr"));
  EXPECT_EQ(said[0].rfind("kavra: ", 0), 0u) << said[0];
  EXPECT_TRUE(contains(said[0], c.kavra_says)) << said[0];
  EXPECT_TRUE(said[0].ends_with(") is in " + log)) << said[0];
  EXPECT_TRUE(contains(read_file(log), c.library_said)) << read_file(log);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LibrariesOffScreen,
    ::testing::Values(
        // ALSA probes for a card this machine lacks.
        FailingCase{"sound_check_without_a_card",
                    {"--sound-check"},
                    {{"SDL_AUDIODRIVER", "alsa"}},
                    1,
                    "no sound: ",
                    "ALSA lib "},
        // SDL tries Wayland first and libwayland complains before X11 finds no display.
        FailingCase{"window_without_xdg_runtime_dir",
                    {"--window"},
                    {{"XDG_RUNTIME_DIR", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    2,
                    "no display answered for a window",
                    "XDG_RUNTIME_DIR"}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.name); });

// In a terminal, where ALSA's line would land on the shell's screen.
TEST(LibrariesOffScreenInATerminal, MidiWithoutAnAlsaSequencerSaysOneLine) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  struct stat info {};
  if (::stat("/dev/snd/seq", &info) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  ScratchFolder state;
  TmuxOrgan organ(25, 200, "XDG_STATE_HOME=" + state.path(), "--midi --midi-api alsa --no-sound");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 2);
  // Lines the pane wrapped joined again: the file's name is as long as the temporary folder's.
  const std::string pane = organ.tmux("capture-pane -p -J -t organ");
  EXPECT_FALSE(contains(pane, "ALSA lib")) << pane;
  EXPECT_TRUE(contains(pane, "kavra: ")) << pane;
  EXPECT_TRUE(contains(pane, "is in " + state.path() + "/kavra/library-messages.log")) << pane;
  EXPECT_TRUE(contains(read_file(state.path() + "/kavra/library-messages.log"), "ALSA lib"));
}

}  // namespace
}  // namespace kavra::testing
