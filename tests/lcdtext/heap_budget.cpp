// Preloaded into the unchanged lcdtext, this stands in for a C library that runs out of
// memory for the program's own requests (malloc and calloc called from its code), by either
// or both of two rules from the environment:
// - HEAP_BUDGET_BYTES=N: the heap holds N bytes; requests are served while the sizes asked for
//   add up to no more than N, and the one that would pass it, and every one after it, gets a
//   null pointer, as from a heap that has run out and gets nothing back;
// - HEAP_REFUSE_REQUEST=K: the program's K-th request (counting from 1) gets a null pointer and
//   the others are served, as when one large request cannot be met.
//
// That is an honest way to exhaust memory: the program is the one that ships, it sees exactly
// what the C library returns when memory runs out, and nothing in it knows about the test.
// Requests made by the C library itself (stdio buffers) and by the emulator's library are
// served as usual, so what a test sees is lcdtext's own answer to a refused allocation, not
// a failure somewhere else. In any other program (lcdtext-sim, which starts lcdtext) the
// library does nothing.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);

// The allocator that serves what is not refused: the next one in line (a sanitizer's, in a
// sanitized build, whose free() the program's frees reach), found on first use. While the
// lookup runs, its own requests go straight to the C library.
bool g_resolving = false;

template <typename Function>
Function Next(const char* name, Function* cache, Function fallback) {
  if (*cache != nullptr) return *cache;
  if (g_resolving) return fallback;
  g_resolving = true;
  *cache = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  g_resolving = false;
  return *cache != nullptr ? *cache : fallback;
}

Malloc g_nextMalloc = nullptr;
Calloc g_nextCalloc = nullptr;

bool g_active = false;
size_t g_budget = 0;  // bytes the program may still ask for
bool g_exhausted = false;
unsigned long g_refused = 0;  // the request to refuse; 0: none
unsigned long g_requests = 0;
uintptr_t g_codeStart = 0;  // the executable's own code
uintptr_t g_codeEnd = 0;

int FindProgramCode(dl_phdr_info* info, size_t, void*) {
  // The first object is the executable itself.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    g_codeStart = info->dlpi_addr + segment.p_vaddr;
    g_codeEnd = g_codeStart + segment.p_memsz;
  }
  return 1;
}

bool IsLcdtext() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* name = strrchr(path, '/');
  return strcmp(name == nullptr ? path : name + 1, "lcdtext") == 0;
}

__attribute__((constructor)) void ReadBudget() {
  const char* budget = getenv("HEAP_BUDGET_BYTES");
  const char* refused = getenv("HEAP_REFUSE_REQUEST");
  if ((budget == nullptr && refused == nullptr) || !IsLcdtext()) return;
  g_budget = budget == nullptr ? SIZE_MAX : strtoul(budget, nullptr, 10);
  g_refused = refused == nullptr ? 0 : strtoul(refused, nullptr, 10);
  dl_iterate_phdr(FindProgramCode, nullptr);
  g_active = true;
}

bool FromProgram(const void* caller) {
  auto address = reinterpret_cast<uintptr_t>(caller);
  return g_active && address >= g_codeStart && address < g_codeEnd;
}

// Takes `size` bytes from the budget, or refuses them (for good once the budget is spent).
bool Grant(size_t size) {
  if (++g_requests == g_refused) return false;
  if (g_exhausted || size > g_budget) {
    g_exhausted = true;
    return false;
  }
  g_budget -= size;
  return true;
}

}  // namespace

extern "C" void* malloc(size_t size) {
  if (FromProgram(__builtin_return_address(0)) && !Grant(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Next("malloc", &g_nextMalloc, __libc_malloc)(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  if (FromProgram(__builtin_return_address(0))) {
    bool overflows = size != 0 && count > SIZE_MAX / size;
    if (overflows || !Grant(count * size)) {
      errno = ENOMEM;
      return nullptr;
    }
  }
  return Next("calloc", &g_nextCalloc, __libc_calloc)(count, size);
}
