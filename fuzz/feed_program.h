// lcdtext's own main loop, unchanged, run in this process on a feed held in memory, as often
// as the fuzzer likes: each run starts from the program's initial state.
#pragma once

#include <cstdio>

namespace fuzz {

// Runs lcdtext's main with `input` as its standard input; returns what main returned.
int RunLcdtext(FILE* input);

}  // namespace fuzz
