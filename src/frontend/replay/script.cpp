/*
 * Turns script text into a list of timed actions, or into the first error with its line number.
 * read_script() gathers the bytes and stops early at a size bound, then hands the text to
 * parse_script(), which runs a fresh Parser over it. The Parser splits each line into words and
 * picks a handler by the first one. Waits advance a running clock, and each action added is
 * stamped with that clock's value, so the list comes out in time order. A failed line ends the
 * parse, and the actions gathered so far are dropped.
 */
#include "frontend/replay/script.h"

#include <array>
#include <cstddef>
#include <string>

#include "platform/scan_codes.h"
#include "platform/text_screen.h"

namespace kavra {
namespace {

// Nine digits of seconds come to less than 10^15 microseconds, so the 64-bit sums below cannot
// overflow before the one-day bound is checked.
constexpr int kMaxWholeSecondDigits = 9;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
// Longest timeline a script may describe: a day. A longer one is a slip of the keyboard
// ("wait 999999999") that would run for hours and fill a disk with its WAV file.
constexpr std::int64_t kMaxScriptTime_us = 86'400 * kMicrosecondsPerSecond;

std::string line_too_long() {
  return "the line is longer than " + std::to_string(kLongestScriptLine_bytes) + " bytes";
}
std::string script_too_large() {
  return "the script is larger than " + std::to_string(kLargestScript_bytes >> 20) + " MiB";
}

// The carriage return counts as blank, so lines ending in CR LF parse like those ending in LF.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Splits a line into words separated by blanks. Keeps at most `Max` words and counts all.
struct Words {
  // Four words fit the longest command, "midi on 60 100". Further words are counted but not
  // stored, which is how a line with too much on it is noticed.
  static constexpr std::size_t kMax = 4;
  std::array<std::string_view, kMax> word{};
  std::size_t count = 0;
};

Words split_words(std::string_view line) {
  Words words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Only blanks were left, so trailing blanks do not make an empty word. Each stored word
    // therefore has at least one character.
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (words.count < Words::kMax) words.word[words.count] = line.substr(start, i - start);
    ++words.count;
  }
  return words;
}

// The text in double quotes for an error message: bytes that are not printable ASCII
// show as \xHH, so a garbage line cannot send control sequences to the user's terminal,
// and a long text is cut short.
std::string quoted(std::string_view text) {
  constexpr std::size_t kMostShown = 40;
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMostShown; ++i) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could be negative and index
    // outside kHexDigits.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    }
  }
  out += '"';
  if (text.size() > kMostShown) out += "...";
  return out;
}

// A whole number of at most nine digits, or nothing.
std::optional<int> parse_small_number(std::string_view text) {
  // The largest value, 999999999, fits an int. Signs are not digits, so "-1" and "+3" give
  // nothing.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A non-negative decimal ("2", "0.1", ".5", "3.") in microseconds, rounded to the nearest.
std::optional<std::int64_t> parse_seconds_us(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // Refuses an empty word and a lone ".", while ".5" and "3." each have one side left.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > kMaxWholeSecondDigits) return std::nullopt;
  std::int64_t us = 0;
  for (char c : whole) {
    if (!is_digit(c)) return std::nullopt;
    us = us * 10 + (c - '0');
  }
  us *= kMicrosecondsPerSecond;
  // `place` is the worth of the digit before the next one: for ".25" it drops to 100000 and adds
  // 200000, then to 10000 and adds 50000, giving 250000.
  std::int64_t place = kMicrosecondsPerSecond;
  bool round_up = false;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (!is_digit(c)) return std::nullopt;
    // After six digits `place` is 1 and only the seventh decides the rounding: "0.0000005" becomes
    // 1 microsecond and "0.0000004" becomes 0. Later digits change nothing but must still be
    // digits.
    if (place > 1) {
      place /= 10;
      us += (c - '0') * place;
    } else if (i == 6) {
      round_up = c >= '5';
    }
  }
  return round_up ? us + 1 : us;
}

// Two digits, "00" to the given maximum.
std::optional<int> parse_two_digits(std::string_view text, int max) {
  if (text.size() != 2 || !is_digit(text[0]) || !is_digit(text[1])) return std::nullopt;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > max) return std::nullopt;
  return value;
}

// "HH:MM:SS.hh", "HH:MM:SS" or, as a recorded take writes it, "HH:MM:SS.uuuuuu", in
// seconds since midnight.
std::optional<double> parse_time_of_day(std::string_view text) {
  // The three lengths are no fraction, two digits and six digits. Checking them first makes the
  // fixed positions below valid to read.
  if (text.size() != 8 && text.size() != 11 && text.size() != 15) return std::nullopt;
  if (text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto hours = parse_two_digits(text.substr(0, 2), 23);
  const auto minutes = parse_two_digits(text.substr(3, 2), 59);
  const auto seconds = parse_two_digits(text.substr(6, 2), 59);
  if (!hours || !minutes || !seconds) return std::nullopt;
  std::int64_t fraction_us = 0;
  if (text.size() > 8) {
    if (text[8] != '.') return std::nullopt;
    // For ".07" the digits add 0 x 100000 and 7 x 10000, so 70000 microseconds, the same as for
    // ".070000".
    std::int64_t place = kMicrosecondsPerSecond;
    for (const char c : text.substr(9)) {
      if (!is_digit(c)) return std::nullopt;
      place /= 10;
      fraction_us += (c - '0') * place;
    }
  }
  const std::int64_t whole_us =
      ((*hours * 60 + *minutes) * 60 + *seconds) * kMicrosecondsPerSecond + fraction_us;
  // One correctly rounded division of the exact count: "12:00:00.07" gives the same double
  // whether written with two digits or six.
  return static_cast<double>(whole_us) / static_cast<double>(kMicrosecondsPerSecond);
}

// Holds the state of one parse. run() moves the result out, so an object serves for one text only.
class Parser {
 public:
  ScriptParse run(std::string_view text) {
    int line_number = 0;
    std::size_t start = 0;
    while (start <= text.size() && !result_.error) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++line_number;
      // The newline is not counted: a line of exactly 4096 bytes passes and one of 4097 fails.
      if (end - start > kLongestScriptLine_bytes) {
        fail(line_number, line_too_long());
        break;
      }
      parse_line(text.substr(start, end - start), line_number);
      // The last line needs no newline. After a final newline one more empty line is parsed, which
      // has no effect.
      if (end == text.size()) break;
      start = end + 1;
    }
    // A caller that overlooks the error gets an empty script, not the part before the mistake.
    if (result_.error) result_.script = Script{};
    return std::move(result_);
  }

 private:
  void fail(int line, std::string message) {
    result_.error = ScriptError{line, std::move(message)};
  }

  // Sets the time and line here so that the handlers fill in only what is particular to their
  // command. After "wait 0.5", "press z" is stamped 500000.
  void add(ScriptAction action, int line) {
    action.at_us = now_us_;
    action.line = line;
    result_.script.actions.push_back(action);
  }

  bool takes_words(const Words& words, std::size_t wanted, int line, std::string_view usage) {
    if (words.count == wanted) return true;
    fail(line, std::string(usage));
    return false;
  }

  void parse_line(std::string_view line, int number) {
    const Words words = split_words(line);
    // The count is tested first, as an empty line has no first word to look into. A '#' further
    // along starts no comment: "wait 1 # x" has four words and is refused.
    if (words.count == 0 || words.word[0].front() == '#') return;
    const std::string_view command = words.word[0];
    if (command == "wait") {
      parse_wait(words, number);
    } else if (command == "clock") {
      parse_clock(words, number);
    } else if (command == "autorepeat") {
      parse_autorepeat(words, number);
    } else if (command == "press" || command == "release" || command == "repeat") {
      parse_key(words, number, command);
    } else if (command == "mouse") {
      parse_mouse(words, number);
    } else if (command == "midi") {
      parse_midi(words, number);
    } else if (command == "down" || command == "up" || command == "rdown" || command == "rup" ||
               command == "screen") {
      parse_bare(words, number);
    } else {
      fail(number, "unknown script line " + quoted(line_without_blank_ends(line)) +
                       " (expected clock, autorepeat, wait, press, release, repeat, mouse, down,"
                       " up, rdown, rup, screen or midi)");
    }
  }

  static std::string_view line_without_blank_ends(std::string_view line) {
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    return line;
  }

  void parse_wait(const Words& words, int line) {
    if (!takes_words(words, 2, line, "wait needs one number of seconds, as in \"wait 0.5\"")) {
      return;
    }
    const auto us = parse_seconds_us(words.word[1]);
    if (!us) {
      fail(line, "not a number of seconds: " + quoted(words.word[1]));
      return;
    }
    // The clock never exceeds the limit, so the difference is not negative. With 86399 seconds
    // passed, "wait 1" still fits and "wait 1.000001" does not.
    if (*us > kMaxScriptTime_us - now_us_) {
      fail(line, "the waits add up to more than a day (86400 seconds)");
      return;
    }
    now_us_ += *us;
    // Updated at each wait, so a wait after the last action still lengthens the script.
    result_.script.end_us = now_us_;
    // Set even by "wait 0", after which clock and autorepeat lines are refused.
    waited_ = true;
  }

  void parse_clock(const Words& words, int line) {
    if (!takes_words(words, 2, line, "clock needs a time of day, as in \"clock 23:59:58.00\"")) {
      return;
    }
    if (waited_) {
      fail(line, "clock must come before the first wait");
      return;
    }
    const auto seconds = parse_time_of_day(words.word[1]);
    if (!seconds) {
      fail(line, "not a time of day as HH:MM:SS.hh: " + quoted(words.word[1]));
      return;
    }
    // Of several clock lines before the first wait, the last one counts.
    result_.script.start_seconds_since_midnight = *seconds;
  }

  void parse_autorepeat(const Words& words, int line) {
    if (words.count != 2 || words.word[1] != "off") {
      fail(line, "autorepeat takes one word, as in \"autorepeat off\"");
      return;
    }
    if (waited_) {
      fail(line, "autorepeat must come before the first wait");
      return;
    }
    result_.script.auto_repeat = false;
  }

  void parse_key(const Words& words, int line, std::string_view command) {
    if (!takes_words(words, 2, line,
                     std::string(command) + " needs one key name, as in \"" + std::string(command) +
                         " z\"")) {
      return;
    }
    const auto code = make_code_for_key_name(words.word[1]);
    if (!code) {
      fail(line, "unknown key " + quoted(words.word[1]));
      return;
    }
    ScriptAction action;
    // parse_line() sends only these three commands here, so what is neither press nor release is
    // repeat.
    action.kind = command == "press"     ? ScriptAction::Kind::kPress
                  : command == "release" ? ScriptAction::Kind::kRelease
                                         : ScriptAction::Kind::kRepeat;
    action.make_code = *code;
    add(action, line);
  }

  void parse_mouse(const Words& words, int line) {
    if (!takes_words(words, 3, line, "mouse needs a row and a column, as in \"mouse 3 40\"")) {
      return;
    }
    const auto row = parse_small_number(words.word[1]);
    // Zero parses as a number, so the lower bound needs its own test. Cells are counted from 1
    // here.
    if (!row || *row < 1 || *row > TextScreen::kRows) {
      fail(line, "the row must be a whole number from 1 to 25, not " + quoted(words.word[1]));
      return;
    }
    const auto column = parse_small_number(words.word[2]);
    if (!column || *column < 1 || *column > TextScreen::kColumns) {
      fail(line, "the column must be a whole number from 1 to 80, not " + quoted(words.word[2]));
      return;
    }
    ScriptAction action;
    action.kind = ScriptAction::Kind::kMoveMouse;
    action.row = *row;
    action.column = *column;
    add(action, line);
  }

  void parse_midi(const Words& words, int line) {
    constexpr int kDefaultVelocity = 96;
    const bool on = words.count >= 2 && words.word[1] == "on";
    const bool off = words.count >= 2 && words.word[1] == "off";
    // "on" takes three or four words, "off" exactly three, so "midi off 60 100" is refused.
    if ((!on || (words.count != 3 && words.count != 4)) && (!off || words.count != 3)) {
      fail(line, "midi needs on NOTE [VELOCITY] or off NOTE, as in \"midi on 60 100\"");
      return;
    }
    const auto note = parse_small_number(words.word[2]);
    if (!note || *note > 127) {
      fail(line, "the note must be a whole number from 0 to 127, not " + quoted(words.word[2]));
      return;
    }
    ScriptAction action;
    action.kind = on ? ScriptAction::Kind::kMidiOn : ScriptAction::Kind::kMidiOff;
    action.note = *note;
    action.velocity = on ? kDefaultVelocity : 0;
    // Only "on" can get here with four words. A given velocity of 0 is kept, and the action stays
    // a kMidiOn.
    if (words.count == 4) {
      const auto velocity = parse_small_number(words.word[3]);
      if (!velocity || *velocity > 127) {
        fail(line,
             "the velocity must be a whole number from 0 to 127, not " + quoted(words.word[3]));
        return;
      }
      action.velocity = *velocity;
    }
    add(action, line);
  }

  void parse_bare(const Words& words, int line) {
    const std::string_view command = words.word[0];
    if (!takes_words(words, 1, line, std::string(command) + " takes nothing after it")) return;
    ScriptAction action;
    if (command == "down") {
      action.kind = ScriptAction::Kind::kLeftDown;
    } else if (command == "up") {
      action.kind = ScriptAction::Kind::kLeftUp;
    } else if (command == "rdown") {
      action.kind = ScriptAction::Kind::kRightDown;
    } else if (command == "rup") {
      action.kind = ScriptAction::Kind::kRightUp;
    } else {
      // The last of the five words that parse_line() passes on is "screen".
      action.kind = ScriptAction::Kind::kScreen;
    }
    add(action, line);
  }

  ScriptParse result_;
  std::int64_t now_us_ = 0;
  bool waited_ = false;
};

}  // namespace

ScriptParse parse_script(std::string_view text) {
  return Parser().run(text);
}

// Checks the bounds as bytes arrive, so the text held never exceeds the size limit by more than
// one buffer.
std::optional<ScriptParse> read_script(std::FILE* file) {
  std::string text;
  std::size_t line_start = 0;  // where the line being read begins in `text`
  int line = 1;
  std::optional<std::string> bound;  // the bound the script passed, at `line`
  char buffer[1 << 16];
  std::size_t got = 0;
  // `bound` is tested before reading, so nothing more is read once a limit is passed.
  while (!bound && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    const std::size_t from = text.size();
    text.append(buffer, got);
    // Starts at the new bytes only; `line` and `line_start` carry over, so a line may span several
    // buffers.
    for (std::size_t at = from; at < text.size(); ++at) {
      // Index kLargestScript_bytes is the first byte too many, so a script of exactly that size
      // passes.
      if (at == kLargestScript_bytes) {
        bound = script_too_large();
        break;
      }
      if (text[at] == '\n') {
        ++line;
        line_start = at + 1;
      } else if (at - line_start == kLongestScriptLine_bytes) {
        bound = line_too_long();
        break;
      }
    }
  }
  if (!bound) {
    // A read of zero bytes means either the end or a failure, and only ferror() tells them apart.
    // Text read before a failure is not parsed.
    if (std::ferror(file) != 0) return std::nullopt;
    return parse_script(text);
  }
  // The lines before the one that passed the bound are read whole: a mistake among them is
  // the first one.
  ScriptParse before = parse_script(std::string_view(text).substr(0, line_start));
  if (!before.ok()) return before;
  ScriptParse refused;
  refused.error = ScriptError{line, *bound};
  return refused;
}

}  // namespace kavra
