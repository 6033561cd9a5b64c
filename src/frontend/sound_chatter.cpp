/*
 * Diverts standard error into an in-memory file for a while, then words what was caught as a line
 * or a title about missing sound. The constructor swaps the descriptor and caught() swaps it back
 * and reads the file; the caller hands that text to no_sound_line.
 */
#include "frontend/sound_chatter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace kavra {
namespace {

// Each line of `text`, without blank ones.
std::size_t count_lines(std::string_view text, std::string_view& first) {
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Blank lines are passed over, so "a\n\nb" counts as 2; `first` is a view into the caller's
    // text and stays untouched when there is no line.
    if (!line.empty()) {
      if (lines == 0) first = line;
      ++lines;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

SoundChatterCatcher::SoundChatterCatcher() {
  // Text buffered before the switch belongs on the real standard error.
  std::fflush(stderr);
  file_fd_ = ::memfd_create("kavra-sound-chatter", MFD_CLOEXEC);
  if (file_fd_ < 0) return;
  saved_fd_ = ::dup(STDERR_FILENO);
  if (saved_fd_ < 0 || ::dup2(file_fd_, STDERR_FILENO) < 0) {
    ::close(file_fd_);
    // A file_fd_ of -1 marks that nothing is being caught; a saved_fd_ that did open is closed by
    // caught().
    file_fd_ = -1;
  }
}

SoundChatterCatcher::~SoundChatterCatcher() {
  // Puts standard error back even when an exception leaves the scope early.
  caught();
}

std::string SoundChatterCatcher::caught() {
  // Reached on later calls too, which return the same text again.
  if (file_fd_ < 0) {
    if (saved_fd_ >= 0) ::close(saved_fd_);
    saved_fd_ = -1;
    return text_;
  }
  // Must come before the switch back, or buffered chatter would reach the real standard error.
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
  saved_fd_ = -1;
  char buffer[4096];
  ::lseek(file_fd_, 0, SEEK_SET);
  // The writers shared this descriptor's offset, so without the rewind the read would start at the
  // end and find nothing.
  for (ssize_t count; (count = ::read(file_fd_, buffer, sizeof buffer)) > 0;) {
    text_.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file_fd_);
  file_fd_ = -1;
  return text_;
}

std::string no_sound_line(std::string_view problem, std::string_view chatter) {
  std::string line(problem);
  std::string_view first;
  const std::size_t lines = count_lines(chatter, first);
  if (lines == 0) return line;
  line += "; the sound library said \"" + std::string(first) + "\"";
  if (lines > 1) {
    // The first line is already quoted, so 3 lines give "and 2 lines more".
    line += " and " + std::to_string(lines - 1) + (lines == 2 ? " line more" : " lines more");
  }
  return line;
}

std::string no_sound_title(std::string_view problem, bool ascii_only) {
  std::string title = ascii_only ? "KAVRA - " : "KAVRA \u2014 ";
  for (const char c : problem) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      title += ' ';
    } else if (byte >= 0x80 && ascii_only) {
      title += '?';
    } else {
      title += c;
    }
  }
  return title;
}

}  // namespace kavra
