#pragma once

#include <cstdio>
#include <string_view>

#include "platform/end_of_play.h"

namespace kavra {

// Writes one of KAVRA's own messages as a line on `to` (standard error), after the
// program's name: "kavra: TEXT". This is the one place the name is put before a message;
// whoever makes a message gives it without the name. (The organ's own error report,
// "Illegal function call", is the program's words and is written as it is.)
inline void print_message(std::FILE* to, std::string_view text) {
  std::fprintf(to, "kavra: %.*s\n", static_cast<int>(text.size()), text.data());
}

// The message play ended with: the organ's own error report as it is, any other as one of
// KAVRA's messages.
inline void print_end_message(std::FILE* to, const EndOfPlay& end) {
  if (end.cause == EndOfPlay::Cause::kErrorReport) {
    std::fprintf(to, "%s\n", end.message.c_str());
  } else {
    print_message(to, end.message);
  }
}

}  // namespace kavra
