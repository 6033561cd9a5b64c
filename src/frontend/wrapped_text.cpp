/*
 * Greedy word wrap: runs of spaces collapse, and widths are counted in bytes.
 */
#include "frontend/wrapped_text.h"

#include <algorithm>

namespace kavra {

std::string wrapped(std::string_view first, std::string_view text, std::size_t indent,
                    std::size_t width) {
  std::string out(first);
  const std::size_t line_start = out.rfind('\n');
  // Only what follows the last newline in `first` takes up room: "ab\ncd" starts at column 2.
  std::size_t column = line_start == std::string::npos ? out.size() : out.size() - line_start - 1;
  bool line_has_word = false;
  while (!text.empty()) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    if (word.empty()) break;
    // The 1 is the joining space: at column 76 of 80, three letters fit and four wrap. A line's
    // first word never wraps, however long.
    if (line_has_word && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_has_word = false;
    }
    if (line_has_word) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_has_word = true;
  }
  return out + "\n";
}

}  // namespace kavra
