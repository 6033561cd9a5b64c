#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/terminal/run_clock.h"
#include "frontend/transcript.h"
#include "platform/speaker.h"

namespace kavra::terminal {

// The transcript of a live run, for tests that drive the real binary: when
// KAVRA_TRANSCRIPT names a file, transcript lines are appended to it, T being seconds
// since the start: `T play "TEXT"` for each music string, `T tone DIVISOR` and `T silent`
// as the speaker starts, changes and stops (when the sound card renders the change), a
// screen dump of the screen the program left, and `T exit` when the program ends. Each line
// is flushed at once. The lines are the one transcript format (frontend/transcript.h),
// stamped on the steady clock and locked, since the sound card's thread writes them too.
class LiveTranscript : public SpeakerListener {
 public:
  LiveTranscript(const std::string& path, const RunClock& clock);
  ~LiveTranscript() override;
  LiveTranscript(const LiveTranscript&) = delete;
  LiveTranscript& operator=(const LiveTranscript&) = delete;

  bool is_open() const { return file_ != nullptr; }
  // A music string handed to the note player (program thread).
  void music(std::string_view text);
  // The screen as the program left it (program thread).
  void screen(const TextScreen& screen);
  // The program ended normally.
  void exit();
  // Called by the thread that renders the sound.
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

 private:
  const RunClock& clock_;
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  Transcript lines_;  // writes to file_
};

}  // namespace kavra::terminal
