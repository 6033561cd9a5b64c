#pragma once

#include <string>
#include <string_view>

namespace kavra {

// Catches what the sound libraries write straight to standard error while the sound card
// opens (ALSA's "cannot find card" lines when SDL probes a machine without one), so none
// of it lands above the organ or stays in the terminal's scrollback. Standard error is
// an anonymous file from construction until caught() or destruction, whichever is first.
class SoundChatterCatcher {
 public:
  SoundChatterCatcher();
  ~SoundChatterCatcher();
  SoundChatterCatcher(const SoundChatterCatcher&) = delete;
  SoundChatterCatcher& operator=(const SoundChatterCatcher&) = delete;

  // Puts standard error back and returns what was written to it meanwhile.
  std::string caught();

 private:
  int saved_fd_ = -1;
  int file_fd_ = -1;
  std::string text_;
};

// The one end-of-run line on missing sound: `problem` (SoundCard::problem()), with the
// first thing the sound libraries said and how many lines more, when they said anything.
std::string no_sound_line(std::string_view problem, std::string_view chatter);

// The title that says there is no sound ("KAVRA — no sound: …"), with every control
// character a space; in plain ASCII (a hyphen for the dash, '?' for other bytes) when
// `ascii_only`.
std::string no_sound_title(std::string_view problem, bool ascii_only);

}  // namespace kavra
