#include "frontend/terminal/transcript.h"

namespace kavra::terminal {

Transcript::Transcript(const std::string& path, const RunClock& clock) : clock_(clock) {
  file_ = std::fopen(path.c_str(), "a");
}

Transcript::~Transcript() {
  if (file_ != nullptr) std::fclose(file_);
}

void Transcript::music(std::string_view text) {
  line(clock_.now_s(), "play \"" + std::string(text) + "\"");
}

void Transcript::exit() {
  line(clock_.now_s(), "exit");
}

void Transcript::speaker_changed(std::uint64_t, std::optional<std::uint16_t> divisor) {
  // Stamped when the sound card takes the samples: a few milliseconds early on a real
  // device, and not led astray by a dummy one that runs faster than real time.
  line(clock_.now_s(), divisor ? "tone " + std::to_string(*divisor) : std::string("silent"));
}

void Transcript::line(double at_s, const std::string& text) {
  if (file_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(file_, "%.3f %s\n", at_s, text.c_str());
  std::fflush(file_);
}

}  // namespace kavra::terminal
