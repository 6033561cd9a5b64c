#include "frontend/terminal/live_transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kavra::terminal {

namespace {

// `path` opened to append to, or nullptr with errno set: a pipe without a reader is not
// waited for (play would never start), it cannot be written.
std::FILE* open_to_append(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    const int fdopen_errno = errno;
    ::close(fd);
    errno = fdopen_errno;
  }
  return file;
}

}  // namespace

LiveTranscript::LiveTranscript(const std::string& path, const RunClock& clock)
    : clock_(clock), file_(open_to_append(path)), lines_(file_) {}

LiveTranscript::~LiveTranscript() {
  if (file_ != nullptr) std::fclose(file_);
}

void LiveTranscript::music(std::string_view text) {
  if (file_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.play(clock_.now_s(), text);
  lines_.flush();
}

void LiveTranscript::screen(const TextScreen& screen) {
  if (file_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.screen(clock_.now_s(), screen);
  lines_.flush();
}

void LiveTranscript::exit() {
  if (file_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.exit(clock_.now_s());
  lines_.flush();
}

void LiveTranscript::speaker_changed(std::uint64_t, std::optional<std::uint16_t> divisor) {
  if (file_ == nullptr) return;
  // Stamped when the sound card takes the samples, not at the sample's own frame: a few
  // milliseconds early on a real device, and not led astray by a dummy one that runs
  // faster than real time. The stamp is read before the lock, which the program's thread
  // may hold while it writes a screen.
  const double now_s = clock_.now_s();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (divisor) {
    lines_.tone(now_s, *divisor);
  } else {
    lines_.silent(now_s);
  }
  lines_.flush();
}

}  // namespace kavra::terminal
