// Scripts full of garbage: the real binary must refuse each one before anything runs, with
// exit status 2 and one line on standard error that names the first bad line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "headless/headless_run.h"

namespace kavra::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// `random` is taken by reference, so each call carries on the sequence where the last one stopped.
// The result can hold any byte value, zero bytes and newlines included, so `count` bytes may be
// several script lines.
std::string random_bytes(std::mt19937& random, std::size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>(byte(random));
  return out;
}

// A valid script of `lines` lines with `garbage` as line `bad_line`.
std::string script_with_garbage_at(int lines, int bad_line, const std::string& garbage) {
  // The comment and the empty line are here because they must count as lines too, or the number in
  // the error would come out too low.
  const std::vector<std::string> good = {
      "press space", "release space", "wait 0.05", "mouse 3 4", "# a comment", "", "screen"};
  std::string out;
  for (int line = 1; line <= lines; ++line) {
    out += line == bad_line ? garbage : good[static_cast<std::size_t>(line) % good.size()];
    out += '\n';
  }
  return out;
}

TEST(BadScript, GarbageIsRefusedWithOneLineNamingTheFirstBadLine) {
  // A fixed seed repeats the same bytes on each run. The cases rest on it: a first garbage line
  // that happened to be empty or to begin with '#' would be valid and move the first bad line.
  // `binary_lines` is drawn before the 20000 bytes below, so swapping the two changes both.
  std::mt19937 random(7);
  std::string binary_lines;
  for (int i = 0; i < 300; ++i) binary_lines += random_bytes(random, 40) + "\n";
  struct Case {
    std::string name;
    std::string script;
    int bad_line;
  };
  // The key name with a zero byte passes its length, 8, because a string built from the bare
  // literal would end after "press ". The 400 nines are beyond what a double can hold.
  const std::vector<Case> cases = {
      {"random bytes", random_bytes(random, 20000), 1},
      {"random bytes after a good start", "press a\nrelease a\n" + binary_lines, 3},
      {"junk deep inside a long script", script_with_garbage_at(5000, 4321, "w@it 0.1;;"), 4321},
      {"a megabyte on one line", script_with_garbage_at(10, 6, std::string(1 << 20, 'x')), 6},
      {"a key name with a zero byte", script_with_garbage_at(10, 2, std::string("press \0a", 8)),
       2},
      {"a wait with a huge number", script_with_garbage_at(10, 9, "wait " + std::string(400, '9')),
       9},
      {"escape sequences", script_with_garbage_at(10, 1, "\x1b[2J\x1b]0;title\x07"), 1},
      {"a delete and a bell in a key name", script_with_garbage_at(10, 4, "press \x7f\x07"), 4},
      {"overlong UTF-8 and a lone CR", script_with_garbage_at(10, 3, "\xc0\xaf\r\rpress z"), 3},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = run_kavra_script(c.script);
    EXPECT_EQ(run.exit_status, 2) << c.name;
    EXPECT_THAT(run.lines, IsEmpty()) << c.name << ": nothing may run";
    EXPECT_THAT(run.error_output, StartsWith("kavra: ")) << c.name;
    EXPECT_THAT(run.error_output, HasSubstr(", line " + std::to_string(c.bad_line) + ": "))
        << c.name << " gave: " << run.error_output.substr(0, 200);
    // The first newline must also be the last character. Empty output has npos on both sides, so
    // the prefix check above is what catches it.
    EXPECT_EQ(run.error_output.find('\n'), run.error_output.size() - 1)
        << c.name << ": one line only";
    // Short (under 300 characters with a script in /tmp; the temporary folder's name aside),
    // and nothing in it that a terminal would take for a control sequence.
    const std::size_t after_name = run.error_output.size() - run.error_output.find(", line ");
    // The sample name is 37 characters, which leaves 263 for everything from ", line " to the
    // newline.
    EXPECT_LT(after_name, 300u - std::string("kavra: /tmp/kavra_headless_XXXXXX.kvs").size())
        << c.name;
    // The closing newline is cut off first, as it is itself below 0x20.
    const std::string message = run.error_output.substr(0, run.error_output.size() - 1);
    for (const char c_byte : message) {
      // Where char is signed, a byte such as 0xC0 would be negative without this cast.
      const auto byte = static_cast<unsigned char>(c_byte);
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << c.name << ": byte " << int{byte};
      if (!(byte >= 0x20 && byte < 0x7F)) break;
    }
  }
}

// Runs `command` in the shell, the kavra binary as $KAVRA, with standard output and error
// caught.
HeadlessRun run_shell(const std::string& command) {
  const std::string out = write_temporary_file("", ".out");
  const std::string err = write_temporary_file("", ".err");
  // The parentheses put a whole pipeline under the two redirections, and its status is that of its
  // last command, so how `yes` ends does not count. The paths stand in single quotes and must not
  // contain one.
  const int status = std::system(
      ("KAVRA='" KAVRA_BINARY "'; (" + command + ") > '" + out + "' 2> '" + err + "'").c_str());
  HeadlessRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream out_file(out);
  for (std::string line; std::getline(out_file, line);) run.lines.push_back(line);
  std::ifstream err_file(err);
  run.error_output.assign(std::istreambuf_iterator<char>(err_file), {});
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

TEST(BadScript, AnEndlessStreamOrAWaitPastADayIsRefusedAtItsLineBeforeAnythingRuns) {
  struct Case {
    std::string name;
    std::string command;
    std::string says;
  };
  const std::string wait_script = write_temporary_file("press space\nwait 999999999\n", ".kvs");
  const std::vector<Case> cases = {
      {"endless zero bytes", "\"$KAVRA\" --script /dev/zero",
       "kavra: /dev/zero, line 1: the line is longer than 4096 bytes\n"},
      // 64 MiB of "# x" lines: the first byte past them is on line 16777217.
      {"endless short lines", "yes '# x' | \"$KAVRA\" --script -",
       "kavra: standard input, line 16777217: the script is larger than 64 MiB\n"},
      {"a wait past a day", "\"$KAVRA\" --script '" + wait_script + "' --wav /dev/null",
       "kavra: " + wait_script + ", line 2: the waits add up to more than a day (86400 seconds)\n"},
  };
  for (const Case& c : cases) {
    // This returns only when the command ends, so a program that read its input to the end before
    // judging it would hang here on the endless cases.
    const HeadlessRun run = run_shell(c.command);
    EXPECT_EQ(run.exit_status, 2) << c.name;
    EXPECT_THAT(run.lines, IsEmpty()) << c.name << ": nothing may run";
    EXPECT_EQ(run.error_output, c.says) << c.name;
  }
  // The loop uses EXPECT, which does not leave the test on a failure, so the script is removed
  // either way.
  std::remove(wait_script.c_str());
}

}  // namespace
}  // namespace kavra::testing
