#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavra {

// Catches what the sound and video libraries write straight to standard error while a device
// opens (ALSA's "cannot find card" lines when SDL probes a machine without one, libwayland's
// complaint of XDG_RUNTIME_DIR), so none of it lands above the organ or stays in the
// terminal's scrollback: keep_library_lines keeps it in a file instead. Standard error is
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

// The file the libraries' own lines are kept in: kavra/library-messages.log in
// XDG_STATE_HOME, else in ~/.local/state; nothing when neither HOME nor XDG_STATE_HOME is set.
std::optional<std::string> library_log_path(std::optional<std::string_view> state_home,
                                            std::optional<std::string_view> home);

// Appends `lines`, what the libraries said while `doing` ("opening the sound card"), to the
// file at `path` under a line saying when and doing what (a file past 1 MiB starts anew).
// Returns the note for KAVRA's line that tells of them: "what the libraries said (3 lines)
// is in PATH", or why they could not be kept; "" when they said nothing.
std::string keep_library_lines(std::string_view doing, std::string_view lines,
                               const std::optional<std::string>& path);
// The same, in the file of this process's environment.
std::string keep_library_lines(std::string_view doing, std::string_view lines);

// `line` with `note` (from keep_library_lines) after it, when there is one.
std::string with_library_note(std::string_view line, std::string_view note);

// The title that says there is no sound, and why (`mute_reason`: "KAVRA — no sound: …"), with every
// control character a space; in plain ASCII (a hyphen for the dash, '?' for other bytes) when
// `ascii_only`.
std::string title_with_mute_reason(std::string_view mute_reason, bool ascii_only);

}  // namespace kavra
