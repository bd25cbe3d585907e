// Runs lcdtext's main module in the fuzzer, through the fuzzer's copy of lcdtext's objects
// (copy_lcdtext.cmake): its main is called as LcdtextMain, and its state, which the program
// keeps for its whole life, is put back after each run as main finds it at its start. The
// build refuses a copy in which lcdtext has a variable that this file does not refer to.
#include "feed_program.h"

#include <cstdlib>

// lcdtext's variables, as lcdtext/main.cpp defines them. G_inputBuffer is private to that
// file; the fuzzer's copy exports it under its own name.
extern char* textBuffer[9][2];
extern int G_currentScreen;
extern int G_lockScreen;
extern char* G_inputBuffer;

extern "C" int LcdtextMain();

namespace fuzz {
namespace {

// Releases what main allocates and zeroes what it assumes zero at its start.
void PutLcdtextBack() {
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
}

}  // namespace

int RunLcdtext(FILE* input) {
  FILE* ownInput = stdin;
  stdin = input;
  int status = LcdtextMain();
  stdin = ownInput;
  PutLcdtextBack();
  return status;
}

char* LcdtextRow(int screen, int row) { return textBuffer[screen - 1][row - 1]; }

}  // namespace fuzz
