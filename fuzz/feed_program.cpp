// Builds lcdtext's main module into the fuzzer: its entry is renamed so that it can be called,
// and its state, which the program keeps for its whole life, is released after each run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define main LcdtextMain
#include "main.cpp"
#undef main

#include "feed_program.h"

namespace fuzz {

int RunLcdtext(FILE* input) {
  FILE* ownInput = stdin;
  stdin = input;
  int status = LcdtextMain();
  stdin = ownInput;

  for (auto& screen : textBuffer) {
    for (char*& row : screen) {
      free(row);
      row = nullptr;
    }
  }
  free(G_inputBuffer);
  G_inputBuffer = nullptr;
  G_currentScreen = 0;
  G_lockScreen = 0;
  return status;
}

}  // namespace fuzz
