// lcdtext: shows a feed of text lines on the panel. A line "S:R:text" replaces row R of
// screen S (1-9); a line "0:N:command" is a command (cls, lock, unlock, screen).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lcmlib.h"

namespace {

constexpr int kScreenCount = 9;
constexpr int kRowCount = 2;
constexpr size_t kBufferSize = 1024;  // a row, and the input line: 1023 characters and a zero
constexpr size_t kPanelWidth = 20;
constexpr uint8_t kRowAddress[kRowCount] = {0x00, 0x40};  // display RAM of rows 1 and 2
constexpr int kCommandScreen = 0;
// What a number field holds when the line has none: out of range for every row and command.
constexpr int kNoNumber = 0;

}  // namespace

// textBuffer[screen - 1][row - 1]: the stored rows, each zero-terminated.
char* textBuffer[kScreenCount][kRowCount];
int G_currentScreen = 0;  // the screen shown as its rows arrive; 0: none selected yet
int G_lockScreen = 0;     // the screen the panel is held on; 0: not locked

void doCommand(const char* command, int number);
void PrintString(const char* text);
char* FillupString(const char* text, size_t width);

namespace {

char* G_inputBuffer;

[[noreturn]] void OutOfMemory() {
  fputs("not enough memory\n", stderr);
  exit(255);
}

bool AllocateBuffers() {
  for (auto& screen : textBuffer) {
    for (char*& row : screen) {
      row = static_cast<char*>(calloc(kBufferSize, 1));
      if (row == nullptr) return false;
    }
  }
  G_inputBuffer = static_cast<char*>(malloc(kBufferSize));
  return G_inputBuffer != nullptr;
}

bool IsScreen(int number) { return number >= 1 && number <= kScreenCount; }

bool IsRow(int number) { return number >= 1 && number <= kRowCount; }

// Reads an optionally signed decimal after optional white space, as the "%d" conversion
// does, but with a defined result for any length: a value beyond int saturates.
bool ScanNumber(const char* text, int* number, const char** end) {
  char* stop = nullptr;
  long value = strtol(text, &stop, 10);
  if (stop == text) return false;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *number = static_cast<int>(value);
  *end = stop;
  return true;
}

// The line's two leading numbers, "S:R"; a missing screen counts as a command line and a
// missing row as no number.
void ScanNumbers(const char* line, int* screen, int* row) {
  *screen = kCommandScreen;
  *row = kNoNumber;
  const char* rest = nullptr;
  if (!ScanNumber(line, screen, &rest) || *rest != ':') return;
  ScanNumber(rest + 1, row, &rest);
}

// The text after the line's second colon, or nullptr when it has fewer than two.
char* FindText(char* line) {
  char* first = strchr(line, ':');
  if (first == nullptr) return nullptr;
  char* second = strchr(first + 1, ':');
  if (second == nullptr) return nullptr;
  return second + 1;
}

void ShowRow(int row, const char* text) {
  SetDdramAddr(kRowAddress[row - 1]);
  char* padded = FillupString(text, kPanelWidth);
  PrintString(padded);
  free(padded);
}

void StoreRow(int screen, int row, const char* text) {
  strcpy(textBuffer[screen - 1][row - 1], text);  // fits: text is part of a 1024-byte line
  if (screen == G_currentScreen) ShowRow(row, text);
}

void HandleLine(char* line) {
  int screen = kCommandScreen;
  int row = kNoNumber;
  ScanNumbers(line, &screen, &row);
  // Every line sets the panel up again before its text is looked for, a line that is then
  // skipped too. lcdtext never reads the panel back, so this is how a panel that lost its
  // power or was disturbed since the last line (reset to one line, display off) comes back:
  // the next line sets it up and shows. It clears nothing and costs each line 120 ms, and it
  // stays: lcdtext(8) describes it, the appliance's panels rely on it, and the suites count
  // these three instructions at every line.
  InitLcm(kEightBitBus, kTwoLines, 0x00, kDisplayOn, 0x00, 0x00);
  EntryMode(kEntryIncrement, 0x00);

  char* text = FindText(line);
  if (text == nullptr || *text == '\0') return;
  size_t length = strlen(text);
  if (text[length - 1] == '\n') text[length - 1] = '\0';

  if (screen == kCommandScreen) {
    doCommand(text, row);
  } else if (IsScreen(screen) && IsRow(row)) {
    StoreRow(screen, row, text);
  }
}

bool IsEmpty(const char* row) { return row[0] == '\0'; }

void SwitchScreen(int number) {
  int previous = G_currentScreen;
  G_currentScreen = G_lockScreen != 0 ? G_lockScreen : number;
  char** rows = textBuffer[G_currentScreen - 1];
  if (IsEmpty(rows[0]) && IsEmpty(rows[1])) return;  // the panel keeps what it shows
  if (G_currentScreen == previous) return;
  ClearDisplay();
  for (int row = 1; row <= kRowCount; ++row) {
    if (IsEmpty(rows[row - 1])) continue;
    SetDdramAddr(kRowAddress[row - 1]);
    PrintString(rows[row - 1]);  // unpadded: the clear has blanked the rest
  }
}

}  // namespace

void PrintString(const char* text) {
  for (const char* c = text; *c != '\0'; ++c)
    WriteLcmRam(static_cast<unsigned char>(*c));
}

char* FillupString(const char* text, size_t width) {
  size_t length = strlen(text);
  size_t size = length > width ? length : width;
  char* filled = static_cast<char*>(malloc(size + 1));
  if (filled == nullptr) OutOfMemory();
  memcpy(filled, text, length);
  memset(filled + length, ' ', size - length);
  filled[size] = '\0';
  return filled;
}

void doCommand(const char* command, int number) {
  if (command == nullptr) return;
  if (strcmp(command, "cls") == 0) {
    ClearDisplay();
  } else if (strcmp(command, "lock") == 0) {
    if (!IsScreen(number)) return;
    G_lockScreen = number;
    doCommand("screen", number);
  } else if (strcmp(command, "unlock") == 0) {
    G_lockScreen = 0;
  } else if (strcmp(command, "screen") == 0) {
    if (IsScreen(number)) SwitchScreen(number);
  }
}

int main() {
  if (!AllocateBuffers()) {
    fputs("not enough memory\n", stderr);
    return -1;
  }
  // Unbuffered, fgets takes bytes up to the line feed and no more: every line not yet shown
  // stays in the pipe, where lcdtext finds it again after a restart.
  setvbuf(stdin, nullptr, _IONBF, 0);
  // End of input ends the program and leaves the panel as it is.
  while (fgets(G_inputBuffer, static_cast<int>(kBufferSize), stdin) != nullptr) {
    HandleLine(G_inputBuffer);
  }
  if (ferror(stdin)) {
    perror("read");
    return 1;
  }
  return 0;
}
