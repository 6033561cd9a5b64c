/*
 * Diverts standard error into an anonymous in-memory file while a device opens, then appends what
 * landed there to a log and words a note about it. The catcher swaps the descriptor itself, so
 * output that bypasses stdio is caught too; caught() swaps it back and yields the text.
 * keep_library_lines logs that text and returns the note, which with_library_note joins to a
 * message. An empty note means there was nothing to log.
 */
#include "audio/sound_chatter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kavra {
namespace {

// The environment variable `name`, or nothing when it is not set.
std::optional<std::string_view> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

constexpr std::uintmax_t kLogLimit_bytes = 1 << 20;

// The lines of `text`, without blank ones.
std::size_t count_lines(std::string_view text) {
  // A newline at position 0 ends a blank line and is not counted; a last line without a newline
  // is. "a\n\nb" finds 1, 0 and then no newline, which gives 2.
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end != 0) ++lines;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  }
  return text;
}

}  // namespace

SoundChatterCatcher::SoundChatterCatcher() {
  // Text already buffered must reach the real standard error before the swap, or it would be
  // caught as the libraries' own.
  std::fflush(stderr);
  file_fd_ = ::memfd_create("kavra-sound-chatter", MFD_CLOEXEC);
  if (file_fd_ < 0) return;
  saved_fd_ = ::dup(STDERR_FILENO);
  if (saved_fd_ < 0 || ::dup2(file_fd_, STDERR_FILENO) < 0) {
    ::close(file_fd_);
    // -1 marks that nothing is diverted: caught() then only closes the saved copy.
    file_fd_ = -1;
  }
}

SoundChatterCatcher::~SoundChatterCatcher() {
  caught();
}

std::string SoundChatterCatcher::caught() {
  // A second call, such as the destructor's after an explicit one, ends here with the same text.
  if (file_fd_ < 0) {
    if (saved_fd_ >= 0) ::close(saved_fd_);
    saved_fd_ = -1;
    return text_;
  }
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
  saved_fd_ = -1;
  // Writes through the duplicated descriptor moved the shared file offset to the end, so reading
  // must first seek back to 0.
  char buffer[4096];
  ::lseek(file_fd_, 0, SEEK_SET);
  for (ssize_t count; (count = ::read(file_fd_, buffer, sizeof buffer)) > 0;) {
    text_.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file_fd_);
  file_fd_ = -1;
  return text_;
}

std::optional<std::string> library_log_path(std::optional<std::string_view> state_home,
                                            std::optional<std::string_view> home) {
  // The XDG base directory rules: a relative XDG_STATE_HOME is ignored.
  if (state_home && state_home->starts_with('/')) {
    return std::string(*state_home) + "/kavra/library-messages.log";
  }
  if (home && !home->empty())
    return std::string(*home) + "/.local/state/kavra/library-messages.log";
  return std::nullopt;
}

std::string keep_library_lines(std::string_view doing, std::string_view lines,
                               const std::optional<std::string>& path) {
  const std::size_t count = count_lines(lines);
  if (count == 0) return {};
  const std::string said =
      "what the libraries said (" + std::to_string(count) + (count == 1 ? " line)" : " lines)");
  if (!path) return said + " is not kept: neither HOME nor XDG_STATE_HOME is set";
  const std::filesystem::path file(*path);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // For a missing file, file_size sets the error and returns the largest value; testing the error
  // afterwards keeps a new log from counting as too large.
  const bool too_large = std::filesystem::file_size(file, error) > kLogLimit_bytes && !error;
  std::ofstream out(file, too_large ? std::ios::trunc : std::ios::app);
  out << "kavra, " << local_time_now() << ", " << doing << ":\n" << lines;
  if (!lines.ends_with('\n')) out << '\n';
  // Closing flushes, so a failed write shows in the stream's state before the note claims the
  // lines were kept.
  out.close();
  if (!out) return said + " could not be kept in " + *path;
  return said + " is in " + *path;
}

std::string keep_library_lines(std::string_view doing, std::string_view lines) {
  return keep_library_lines(doing, lines,
                            library_log_path(variable("XDG_STATE_HOME"), variable("HOME")));
}

std::string with_library_note(std::string_view line, std::string_view note) {
  if (note.empty()) return std::string(line);
  return std::string(line) + "; " + std::string(note);
}

std::string title_with_mute_reason(std::string_view mute_reason, bool ascii_only) {
  std::string title = ascii_only ? "KAVRA - " : "KAVRA \u2014 ";
  for (const char c : mute_reason) {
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
