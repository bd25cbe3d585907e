// lcdtext's own main loop, unchanged, run in this process on a feed held in memory, as often
// as the fuzzer likes: each run starts from the program's initial state.
#pragma once

#include <cstdio>

namespace fuzz {

// Runs lcdtext's main with `input` as its standard input; returns what main returned.
int RunLcdtext(FILE* input);

// While RunLcdtext runs: lcdtext's stored row `row` (1 or 2) of screen `screen` (1 to 9), its
// text zero-terminated in a buffer of 1024 bytes.
char* LcdtextRow(int screen, int row);

}  // namespace fuzz
