#pragma once

#include <string_view>

#include "platform/machine.h"

namespace kavra {

// Moves the cursor to the cell and prints the text there; `lineEnd` adds a line end.
inline void PrintAt(Machine& pc, int row, int column, std::string_view text, bool lineEnd) {
  pc.move_cursor(row, column);
  pc.print(text, lineEnd);
}

}  // namespace kavra
