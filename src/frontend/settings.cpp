/*
 * Fills RunOptions from environment variables by way of one table, whose rows join a variable's
 * name and wording to the function that checks and stores its value. read_settings walks the table
 * in order, gets each value from the caller's lookup and stops at the first one refused. A
 * whole-number row uses the same range to read the value and to word the error, so the check and
 * the message cannot drift apart.
 */
#include "frontend/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace kavra {
namespace {

// "0" or "1", as `on`.
bool zero_or_one(std::string_view text, bool& on) {
  // The match is exact: "true" or "01" is refused, and `on` then keeps the value it had.
  if (text != "0" && text != "1") return false;
  on = text == "1";
  return true;
}

bool layout_word(std::string_view text) {
  // Refusing an empty word is what makes names_one_layout turn down "(nodeadkeys)" and "de()".
  if (text.empty()) return false;
  for (const char c : text) {
    // Plain ASCII ranges, so the process's locale cannot change which names pass. A comma or
    // parenthesis fails here, which rules out the list "us,de".
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-') return false;
  }
  return true;
}

// Whether a file can be appended to at `path`, without changing it: a file there takes
// an empty write (which /dev/full refuses), a new one has a folder it can be made in. A
// pipe is not opened, which would end what its reader reads.
bool can_be_written(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // A bare name such as "notes.txt" has an empty parent path, so the current folder is checked
    // in its place.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string where = folder.empty() ? "." : folder.string();
    // Making a file in a folder takes both write and search permission on it.
    return ::stat(where.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::access(where.c_str(), W_OK | X_OK) == 0;
  }
  if (S_ISFIFO(status.st_mode)) return true;
  if (S_ISDIR(status.st_mode)) return false;
  // Without O_CREAT or O_TRUNC the open leaves the file's content alone. O_NONBLOCK keeps a device
  // from holding up the start, and O_NOCTTY keeps a terminal named here from becoming the
  // controlling one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, "", 0) == 0;
  ::close(fd);
  return written;
}

// The table rows point at these ranges, so they need to live as long as the table does.
constexpr WholeNumberRange kBufferFrames{"frames", SoundCardSettings::kFewestBufferFrames,
                                         SoundCardSettings::kMostBufferFrames,
                                         SoundCardSettings::kDefaultBufferFrames};
constexpr WholeNumberRange kFirstReleaseMs{"milliseconds", FirstRelease::kShortestMs,
                                           FirstRelease::kLongestMs, FirstRelease::kDefaultMs};

// The order also decides which error is told: with two bad values, the earlier row's is reported.
// The readers capture nothing, as SettingRow::read is a plain function pointer, so each gets its
// row as an argument.
const std::array kSettings = {
    SettingRow{"KAVRA_AUDIO_FRAMES", &kBufferFrames, "", "",
               "the sound card's buffer in frames; the sound servers are asked for the same.",
               [](const SettingRow& row, std::string_view value, RunOptions& options) {
                 return row.whole_number->read(value, options.sound_card.buffer_frames);
               }},
    SettingRow{"KAVRA_AUDIO_REALTIME", nullptr, "0 or 1", "1",
               "0 leaves the sound card's callback thread at the priority it has instead of "
               "asking for a realtime one.",
               [](const SettingRow&, std::string_view value, RunOptions& options) {
                 return zero_or_one(value, options.sound_card.realtime);
               }},
    SettingRow{"KAVRA_RELEASE_MS", &kFirstReleaseMs, "",
               ", then learned from the terminal's repeats",
               "the first release time-out: when the terminal reports no key release, how long a "
               "key counts as held before its first repeat; fixed, it is no longer learned.",
               [](const SettingRow& row, std::string_view value, RunOptions& options) {
                 // Read into a local first, so that a refused value leaves the option unset.
                 int first_release_ms = 0;
                 if (!row.whole_number->read(value, first_release_ms)) return false;
                 options.first_release_ms = first_release_ms;
                 return true;
               }},
    SettingRow{"KAVRA_LAYOUT", nullptr, "one layout's name, as us, de or de(nodeadkeys)",
               "the system's layout, else us",
               "the keyboard layout the terminal's characters are read in, as --layout.",
               [](const SettingRow&, std::string_view value, RunOptions& options) {
                 if (!names_one_layout(value)) return false;
                 options.kavra_layout = std::string(value);
                 return true;
               }},
    SettingRow{"KAVRA_NO_IDLE_WAIT", nullptr, "0 or 1", "0",
               "1 makes the program poll without pause instead of waiting while idle (for "
               "measurements).",
               [](const SettingRow&, std::string_view value, RunOptions& options) {
                 bool no_idle_wait = false;
                 if (!zero_or_one(value, no_idle_wait)) return false;
                 // The variable's sense is the reverse of the option's: "1" gives idle_wait false.
                 options.idle_wait = !no_idle_wait;
                 return true;
               }},
    SettingRow{"KAVRA_TRANSCRIPT", nullptr, "the name of a file that can be written", "none",
               "in the terminal, append a transcript of the notes and the last screen to this "
               "file, as --script writes (for tests that drive the program).",
               [](const SettingRow&, std::string_view value, RunOptions& options) {
                 // Only the path is kept; the check neither creates the file nor holds it open.
                 if (!can_be_written(std::string(value))) return false;
                 options.transcript_path = std::string(value);
                 return true;
               }},
};

}  // namespace

std::span<const SettingRow> setting_table() {
  return kSettings;
}

std::optional<std::string> setting_from_environment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool read_settings(const SettingLookup& lookup, RunOptions& options, std::string& error) {
  for (const SettingRow& setting : kSettings) {
    const std::optional<std::string> value = lookup(setting.name);
    // Skipping "" here is what lets the readers count on a value that is not empty.
    if (!value || value->empty()) continue;
    if (!setting.read(setting, *value, options)) {
      // For example: KAVRA_NO_IDLE_WAIT takes 0 or 1, not 'yes'.
      error = std::string(setting.name) + " takes " + setting.takes() + ", not '" + *value + "'";
      // The rows before this one have already been stored, so after false `options` is partly
      // filled.
      return false;
    }
  }
  return true;
}

std::string SettingRow::takes() const {
  if (whole_number == nullptr) return std::string(allowed);
  return "a whole number of " + std::string(whole_number->unit) + " " + whole_number->bounds();
}

std::string SettingRow::by_default() const {
  if (whole_number == nullptr) return std::string(default_value);
  // The two parts are joined with no space, so a row's text must bring its own separator, as the
  // leading comma of KAVRA_RELEASE_MS does.
  return std::to_string(whole_number->default_value) + std::string(default_value);
}

bool names_one_layout(std::string_view text) {
  const auto open = text.find('(');
  if (open == std::string_view::npos) return layout_word(text);
  // For "de(nodeadkeys)" `open` is 2 and the size 14, so the variant is the 10 characters from 3.
  // The ')' test must come first: it ensures the size is at least open + 2, so the subtraction
  // cannot wrap.
  return text.ends_with(')') && layout_word(text.substr(0, open)) &&
         layout_word(text.substr(open + 1, text.size() - open - 2));
}

}  // namespace kavra
