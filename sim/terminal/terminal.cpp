/*
 * Answers what the drawing needs to know of its terminal from ioctl, the environment and file
 * status. The SIGWINCH handler only raises a flag, which stays up until TakeResize lowers it.
 * TerminalCanShowPanel hands TerminalSize's answer, fallback included, to the panel's own check of
 * fit.
 */
#include "terminal.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "terminal_panel.h"

namespace sim {
namespace {

// Set by SIGWINCH: the terminal has changed size; the next drawing takes the new one.
volatile sig_atomic_t G_resized = 0;

void NoteResize(int) { G_resized = 1; }

}  // namespace

winsize TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  if (size.ws_col == 0) size.ws_col = 80;
  if (size.ws_row == 0) size.ws_row = 24;
  return size;
}

void WatchResizes() {
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
}

bool Resized() { return G_resized != 0; }

bool TakeResize() {
  if (G_resized == 0) return false;
  // Lowered before the caller draws, so a change that comes meanwhile raises it again.
  G_resized = 0;
  return true;
}

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

bool TerminalCanShowPanel(int fd) {
  if (!isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  winsize size = TerminalSize(fd);
  // A terminal on standard input means a pinned drawing, which needs 7 lines instead of 6.
  return TerminalPanel::Fits(size.ws_col, size.ws_row, isatty(STDIN_FILENO));
}

bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

}  // namespace sim
