// Where the terminal's cursor is, asked of the terminal itself (ESC [ 6 n), for a drawing that
// is pinned to the lines it starts on.
#pragma once

#include <optional>

#include "typed_ahead.h"

namespace sim {

struct CursorPosition {
  int line = 0;  // 1 = top
  int column = 0;
};

// Where the terminal's cursor is, from its cursor position report; nothing if it does not
// answer at once. Asked on `out` and read from `in` with echo off, so the answer is not shown;
// what was typed ahead comes before it, and is kept in *typedAhead as the terminal's saved
// settings take it.
std::optional<CursorPosition> AskCursor(int in, int out, TypedAhead* typedAhead);

}  // namespace sim
