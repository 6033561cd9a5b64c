// Bad input on the terminal never breaks the organ: the real binary on a pseudo-terminal is
// fed random bytes, or has its terminal shrunk to a single cell and grown back, and must
// still play, end on F3 (or SIGTERM) and hand the terminal back as it found it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstring>
#include <random>
#include <string>

#include "end_to_end_support.h"
#include "organ_on_a_pty.h"

namespace kavra::testing {
namespace {

constexpr int kRows = 30;
constexpr int kColumns = 100;

// The organ on a pty with its transcript and standard error in files, in a terminal
// without the kitty keyboard protocol (nothing answers its queries).
class RecordedOrgan : public OrganOnAPty {
 public:
  explicit RecordedOrgan(const ScratchFolder& scratch)
      : OrganOnAPty(kRows, kColumns,
                    {{"TERM", "xterm-256color"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"KAVRA_TRANSCRIPT", scratch.file("transcript")}},
                    scratch.file("stderr")),
        transcript_path_(scratch.file("transcript")),
        error_path_(scratch.file("stderr")) {}

  // Types F3 every half second until the organ ends; its wait status, or -1.
  int end_with_f3() {
    return wait_for_end_while([&] {
      send("\x1bOR");
      pump(0.5);
    });
  }

  std::string transcript() const { return read_file(transcript_path_); }
  std::string errors() const { return read_file(error_path_); }

 private:
  std::string transcript_path_;
  std::string error_path_;
};

// Random bytes but Ctrl+C and Ctrl+Z, which would end or suspend the organ halfway.
std::string random_input(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  while (out.size() < count) {
    const char c = static_cast<char>(byte(random));
    if (c != '\x03' && c != '\x1a') out += c;
  }
  return out;
}

struct RandomCase {
  unsigned seed;
  bool end_by_signal;
};

class RandomBytesOnTheTerminal : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomBytesOnTheTerminal, NeitherBreakNorKeepTheOrganAndTheTerminalComesBack) {
  ScratchFolder scratch;
  RecordedOrgan organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.pump(0.5);
  // In chunks of every size, some of them split in the middle of a sequence.
  const std::string input = random_input(GetParam().seed, 64 * 1024);
  std::mt19937 random(GetParam().seed + 1);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 700)(random);
    organ.send(std::string_view(input).substr(at, chunk));
    organ.pump(0.002);
    at += chunk;
  }
  organ.pump(0.3);
  EXPECT_TRUE(contains(organ.transcript(), " play ")) << "the random keys played notes";

  if (GetParam().end_by_signal) {
    organ.terminate();
    const int status = organ.wait_for_end();
    ASSERT_NE(status, -1) << "the organ did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  } else {
    const int status = organ.end_with_f3();
    ASSERT_NE(status, -1) << "the organ did not end on F3";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(contains(organ.transcript(), " exit"));
  }
  organ.expect_terminal_restored();
  EXPECT_EQ(organ.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBytesOnTheTerminal,
                         ::testing::Values(RandomCase{1, false}, RandomCase{2, false},
                                           RandomCase{3, true}));

TEST(TerminalResize, ShrunkToOneCellAndGrownBackTheOrganRedrawsAndPlaysOn) {
  ScratchFolder scratch;
  RecordedOrgan organ(scratch);
  ASSERT_TRUE(organ.started());
  organ.pump(0.5);
  organ.send(" ");  // past the welcome screen
  organ.pump(0.5);

  const std::size_t full_size = organ.output().size();
  organ.resize(1, 1);
  organ.pump(0.3);
  const std::size_t shrunk = organ.output().size();
  // The request to enlarge the terminal, cut to its one column.
  EXPECT_NE(organ.output().substr(full_size).find("\x1b[1;1HK"), std::string::npos);
  // Through sizes no terminal should have, and back.
  for (const auto& [rows, columns] : {std::pair{0, 0}, {1, 200}, {200, 1}, {24, 79}, {1, 1}}) {
    organ.resize(rows, columns);
    organ.pump(0.1);
  }
  organ.resize(kRows, kColumns);
  organ.pump(0.5);
  const std::string after = organ.output().substr(shrunk);
  EXPECT_NE(after.find("F3: Exit"), std::string::npos) << "the play screen is drawn again";

  organ.send("z");
  organ.pump(0.3);
  EXPECT_TRUE(contains(organ.transcript(), "play \"mbmlt32l1o0c\"")) << organ.transcript();
  const int status = organ.end_with_f3();
  ASSERT_NE(status, -1) << "the organ did not end on F3";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  organ.expect_terminal_restored();
  EXPECT_EQ(organ.errors(), "");
}

}  // namespace
}  // namespace kavra::testing
