// What was typed on the terminal before lcdtext-sim read it, taken as the terminal would have
// taken it for the program. Keys sent in one burst with the command (tmux send-keys, expect, a
// paste) arrive while the shell's line editor holds the terminal, with ICANON, ECHO and ICRNL
// off: they wait in the terminal's queue as they were typed, each Enter a carriage return,
// never edited and never shown. Keys typed once the shell has given the terminal back its
// settings (the ones saved when lcdtext-sim started, which the program reads under) were taken
// under those as they came: mapped, edited and echoed.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct TypedAhead {
  std::string input;   // what the program reads, first
  std::string echo;    // what the terminal would have shown of it, and has not
  bool ended = false;  // an end of file was typed at the start of a line: the typing ends there
};

// `typed`: the bytes read off the terminal before its answer to where the cursor is;
// `settings`: the terminal's saved settings; `cursorColumn`: the column the answer gave (1: the
// start of a line), if one came.
TypedAhead TakeTypedAhead(std::string_view typed, const termios& settings,
                          std::optional<int> cursorColumn);

}  // namespace sim
