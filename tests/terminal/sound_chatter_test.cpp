// What the sound libraries write to standard error while the sound card opens is caught,
// and told once in the end-of-run line; the "no sound" title is plain printable text.

#include "frontend/sound_chatter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

TEST(SoundChatter, TheEndOfRunLineNamesTheFirstThingSaidAndCountsTheRest) {
  const struct {
    const char* chatter;
    const char* line;
  } cases[] = {
      {"", "no sound: X"},
      {"\nA\n", "no sound: X; the sound library said \"A\""},
      {"A\nB\n", "no sound: X; the sound library said \"A\" and 1 line more"},
      {"A\nB\n\nC", "no sound: X; the sound library said \"A\" and 2 lines more"},
  };
  for (const auto& c : cases) EXPECT_EQ(no_sound_line("no sound: X", c.chatter), c.line);
}

TEST(SoundChatter, TheTitleHasNoControlCharacterAndIsAsciiWhenAsked) {
  EXPECT_EQ(no_sound_title("no sound: a\x1b]0;b\x07\xc3\xa9", false),
            "KAVRA \u2014 no sound: a ]0;b \xc3\xa9");
  EXPECT_EQ(no_sound_title("no sound: \xc3\xa9\n", true), "KAVRA - no sound: ?? ");
}

}  // namespace
}  // namespace kavra
