// One more variable of a kind lcdtext might come to have, put beside lcdtext's objects to
// show that the fuzzer's copy of them notices it (copy_lcdtext_test.cmake): the kind is
// chosen by the macro that names it. Each is used, so that no build leaves it out.
#if defined(EXTRA_STATE_EXTERNAL)
int G_extraState;
int ExtraState() { return ++G_extraState; }
#elif defined(EXTRA_STATE_PRIVATE)
namespace {
int G_hiddenState = 3;
}
int ExtraState() { return ++G_hiddenState; }
#elif defined(EXTRA_STATE_FILE_STATIC)
static char* G_staticState;
char* ExtraState(char* next) {
  char* previous = G_staticState;
  G_staticState = next;
  return previous;
}
#elif defined(EXTRA_STATE_THREAD_LOCAL)
thread_local int G_threadState;
int ExtraState() { return ++G_threadState; }
#elif defined(EXTRA_STATE_FUNCTION_STATIC)
int ExtraState() {
  static int calls;
  return ++calls;
}
#elif defined(EXTRA_STATE_CONSTANT)
// Constants are no state: nothing to put back.
const char* const kGreeting = "constant";
constexpr int kTable[] = {1, 2, 3};
const char* ExtraState(int i) { return kGreeting + kTable[i % 3]; }
#else
#error "name the kind of variable: EXTRA_STATE_..."
#endif
