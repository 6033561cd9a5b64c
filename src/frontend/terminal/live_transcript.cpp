#include "frontend/terminal/live_transcript.h"

namespace kavra::terminal {

LiveTranscript::LiveTranscript(const std::string& path, const RunClock& clock)
    : clock_(clock), file_(std::fopen(path.c_str(), "a")), lines_(file_) {}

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
