// The feed as the program reads it: lcdtext takes its lines from standard input with fgets.
// The library looks at each line as the program gets it, unchanged, and says on standard
// error, once per run, when the text of a row that it stores holds UTF-8 (feed_line.h,
// feed_utf8.h): a panel shows bytes, not Unicode. A command word, or text that lcdtext skips,
// never reaches the panel as text, and gets no word.
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "environment.h"
#include "feed_line.h"
#include "feed_utf8.h"
#include "write_all.h"

namespace {

unsigned long G_line = 1;  // the feed line the next read goes on with, counted from 1
bool G_told = false;

panel::Rom ChosenRom() {
  const char* rom = std::getenv(protocol::kEnvRom);
  return rom != nullptr && std::strcmp(rom, "a02") == 0 ? panel::Rom::kA02 : panel::Rom::kA00;
}

// Whether the text has a byte that can start a UTF-8 multi-byte character: most lines have
// none, and cost no more than this look.
bool MayHoldUtf8(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0xC2) return true;
  return false;
}

// A line longer than the program's buffer comes in parts; only a line feed ends a line.
void Watch(FILE* stream, const char* got) {
  if (stream != stdin || got == nullptr) return;
  std::string_view part(got);
  std::optional<panelemu::StoredRow> stored;
  if (!G_told && MayHoldUtf8(part) && (stored = panelemu::StoredRowOf(part))) {
    char message[1024];
    if (panelemu::DescribeUtf8Line(stored->text, G_line, ChosenRom(), message,
                                   sizeof message - 1)) {
      G_told = true;
      std::size_t length = std::strlen(message);
      message[length++] = '\n';
      // When it cannot be said, there is nowhere to say so: the run goes on all the same.
      protocol::WriteAll(STDERR_FILENO, message, length);
    }
  }
  if (!part.empty() && part.back() == '\n') ++G_line;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) char* fgets(char* line, int size, FILE* stream) {
  using Fgets = char* (*)(char*, int, FILE*);
  static Fgets next = Next<Fgets>("fgets");
  char* got = next(line, size, stream);
  Watch(stream, got);
  return got;
}

// A fortified build's fgets, where the compiler knows the buffer's size.
__attribute__((visibility("default"))) char* __fgets_chk(char* line, size_t bufferSize, int size,
                                                         FILE* stream) {
  using FgetsChk = char* (*)(char*, size_t, int, FILE*);
  static FgetsChk next = Next<FgetsChk>("__fgets_chk");
  char* got = next(line, bufferSize, size, stream);
  Watch(stream, got);
  return got;
}

}  // extern "C"
