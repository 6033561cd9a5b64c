/*
 * Starts the kavra binary through a shell, captures both output streams and cuts standard output
 * into lines. The parsing functions then work on those lines alone: one skips screen dumps and
 * yields timed events, another yields just the dumps. Both rely on the same fixed dump length, so
 * they agree on where a dump ends.
 */
#include "headless/headless_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavra::testing {
namespace {

// Comes to 77. Both parsers step by this count, so it must change together with the dump format.
constexpr std::size_t kScreenDumpLines = 1 + 25 + 25 + 25 + 1;

std::string temporary_path(const char* suffix) {
  std::string pattern = ::testing::TempDir() + "kavra_headless_XXXXXX";
  pattern += suffix;
  // mkstemps overwrites the X's in place, so it needs a writable, nul-terminated copy, and the
  // suffix length to find them. It also creates the file, which reserves the name. On failure the
  // path is empty.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(std::string_view(suffix).size()));
  if (fd < 0) return {};
  close(fd);
  return buffer.data();
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string write_temporary_file(const std::string& text, const char* suffix) {
  const std::string path = temporary_path(suffix);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

HeadlessRun run_kavra(const std::string& arguments) {
  HeadlessRun run;
  const std::string error_path = temporary_path(".err");
  // popen reads one stream only, so standard error goes to a file that is read after the process
  // ends.
  const std::string command =
      std::string("'") + KAVRA_BINARY + "' " + arguments + " 2>'" + error_path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string output;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  // pclose gives a wait status, not an exit code; -1 marks a run without a normal exit.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.error_output = read_whole_file(error_path);
  std::remove(error_path.c_str());

  std::size_t start = 0;
  // "a\n\nb\n" gives "a", "" and "b": blank lines stay, but the final newline adds no empty entry.
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    run.lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return run;
}

HeadlessRun run_kavra_script(const std::string& script, const std::string& extra_options) {
  const std::string script_path = write_temporary_file(script, ".kvs");
  HeadlessRun run = run_kavra("--script '" + script_path + "' " + extra_options);
  // Safe to delete here because run_kavra returns only after pclose has waited for the process.
  std::remove(script_path.c_str());
  return run;
}

std::vector<TranscriptEvent> events_of(const std::vector<std::string>& lines) {
  std::vector<TranscriptEvent> events;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("screen ", 0) == 0) {
      // The loop's own ++i supplies the last step: a dump at index 10 moves i to 86, then 87, the
      // first line after it.
      i += kScreenDumpLines - 1;
      continue;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    TranscriptEvent event;
    event.seconds = std::strtod(line.c_str(), nullptr);
    const std::size_t word_end = line.find(' ', blank + 1);
    // For "0.5 tone 1193", blank is 3 and word_end is 8, giving "tone" and "1193". Without a
    // second blank, rest stays empty; later blanks stay inside rest.
    event.what = line.substr(
        blank + 1, word_end == std::string::npos ? std::string::npos : word_end - blank - 1);
    if (word_end != std::string::npos) event.rest = line.substr(word_end + 1);
    events.push_back(event);
  }
  return events;
}

std::vector<TranscriptEvent> events_named(const std::vector<TranscriptEvent>& events,
                                          const std::string& what) {
  std::vector<TranscriptEvent> named;
  for (const TranscriptEvent& event : events) {
    if (event.what == what) named.push_back(event);
  }
  return named;
}

std::vector<std::vector<std::string>> screen_dumps_of(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> dumps;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("screen ", 0) != 0) continue;
    // A dump cut off by the end of the output is kept, just shorter.
    const std::size_t end = std::min(lines.size(), i + kScreenDumpLines);
    dumps.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
    i = end - 1;
  }
  return dumps;
}

}  // namespace kavra::testing
