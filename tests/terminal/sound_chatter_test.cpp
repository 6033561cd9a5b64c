// What the sound libraries write to standard error while the sound card opens is caught and
// kept in the libraries' file, which KAVRA's line names; the "no sound" title is plain
// printable text.

#include "audio/sound_chatter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kavra {
namespace {

TEST(SoundChatter, WhatIsWrittenToStandardErrorMeanwhileIsCaughtAndStandardErrorComesBack) {
  // Standard error itself goes to a pipe here, to see what would reach the terminal.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::fflush(stderr);
  const int real_stderr = ::dup(STDERR_FILENO);
  ::dup2(pipe_fds[1], STDERR_FILENO);
  std::string caught;
  {
    SoundChatterCatcher catcher;
    std::fprintf(stderr, "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n");
    const char raw[] = "ALSA lib conf.c:5180: error\n";
    EXPECT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
    caught = catcher.caught();
  }
  std::fprintf(stderr, "after");
  std::fflush(stderr);
  ::dup2(real_stderr, STDERR_FILENO);
  ::close(real_stderr);
  ::close(pipe_fds[1]);
  char buffer[256];
  const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), "after");
  EXPECT_EQ(caught,
            "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n"
            "ALSA lib conf.c:5180: error\n");
}

TEST(LibraryLines, KeptInTheStateFolderOfTheBaseDirectoryRules) {
  EXPECT_EQ(library_log_path("/s", "/h"), "/s/kavra/library-messages.log");
  EXPECT_EQ(library_log_path(std::nullopt, "/h"), "/h/.local/state/kavra/library-messages.log");
  EXPECT_EQ(library_log_path("relative", "/h"), "/h/.local/state/kavra/library-messages.log")
      << "a relative XDG_STATE_HOME is ignored";
  EXPECT_EQ(library_log_path(std::nullopt, std::nullopt), std::nullopt);
}

// The file gets every line under a heading, run after run; the note counts them and names
// the file, or says why they are not kept.
TEST(LibraryLines, AppendedUnderAHeadingAndNamedInTheNote) {
  std::string folder =
      (std::filesystem::temp_directory_path() / "kavra-library-lines-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string path = std::string(folder) + "/state/kavra/library-messages.log";
  EXPECT_EQ(keep_library_lines("opening MIDI", "", path), "");
  EXPECT_EQ(keep_library_lines("opening MIDI", "\n\n", path), "") << "blank lines are nothing";
  EXPECT_EQ(keep_library_lines("opening MIDI", "ALSA lib seq_hw.c: open failed\n", path),
            "what the libraries said (1 line) is in " + path);
  EXPECT_EQ(keep_library_lines("opening the sound card", "A\nB\n\nC", path),
            "what the libraries said (3 lines) is in " + path);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string kept = text.str();
  EXPECT_NE(kept.find(", opening MIDI:\nALSA lib seq_hw.c: open failed\nkavra, "),
            std::string::npos)
      << kept;
  EXPECT_TRUE(kept.ends_with(", opening the sound card:\nA\nB\n\nC\n")) << kept;
  EXPECT_EQ(kept.rfind("kavra, ", 0), 0u) << kept;
  // A file grown past its limit starts anew.
  std::ofstream(path, std::ios::app) << std::string(std::size_t{1} << 21, 'x') << '\n';
  keep_library_lines("opening the window", "W\n", path);
  EXPECT_LT(std::filesystem::file_size(path), 200u);
  EXPECT_EQ(keep_library_lines("opening MIDI", "A\n", std::nullopt),
            "what the libraries said (1 line) is not kept: neither HOME nor XDG_STATE_HOME is set");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(with_library_note("no sound: X", ""), "no sound: X");
  EXPECT_EQ(with_library_note("no sound: X", "what"), "no sound: X; what");
}

TEST(SoundChatter, TheTitleHasNoControlCharacterAndIsAsciiWhenAsked) {
  EXPECT_EQ(title_with_mute_reason("no sound: a\x1b]0;b\x07\xc3\xa9", false),
            "KAVRA \u2014 no sound: a ]0;b \xc3\xa9");
  EXPECT_EQ(title_with_mute_reason("no sound: \xc3\xa9\n", true), "KAVRA - no sound: ?? ");
}

}  // namespace
}  // namespace kavra
