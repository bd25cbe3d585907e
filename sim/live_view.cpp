#include "live_view.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "char_rom.h"
#include "instruction_words.h"
#include "number.h"
#include "panel_snapshot.h"
#include "write_all.h"

namespace sim {
namespace {

// Fast enough to look smooth, slow enough that a run under the virtual clock, with
// thousands of changes a second, does not flood the terminal.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// Set by SIGWINCH: the terminal has changed size; the next drawing takes the new one.
volatile sig_atomic_t G_resized = 0;

void NoteResize(int) { G_resized = 1; }

void WatchResizes() {
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
}

// A terminal that does not tell its size is taken to have the common 80x24.
winsize TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  if (size.ws_col == 0) size.ws_col = 80;
  if (size.ws_row == 0) size.ws_row = 24;
  return size;
}

// Where the terminal's cursor position report ("ESC [ line ; column R") begins, when `bytes`
// end with one; npos otherwise.
std::size_t ReportAtEnd(const std::string& bytes) {
  std::size_t at = bytes.rfind("\x1b[");
  if (at == std::string::npos || bytes.back() != 'R') return std::string::npos;
  std::string_view numbers(bytes.data() + at + 2, bytes.size() - at - 3);  // "line;column"
  std::size_t semicolon = numbers.find(';');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (semicolon == std::string_view::npos) return std::string::npos;
  bool whole = digits(numbers.substr(0, semicolon)) && digits(numbers.substr(semicolon + 1));
  return whole ? at : std::string::npos;
}

struct CursorPosition {
  int line = 0;  // 1 = top
  int column = 0;
};

// Where the terminal's cursor is, from its cursor position report; nothing if it does not
// answer at once. Read from `in` with echo off, so the answer is not shown; what was typed
// ahead comes before it, and is kept in *typedAhead as the terminal's saved settings take it.
std::optional<CursorPosition> AskCursor(int in, int out, TypedAhead* typedAhead) {
  termios saved{};
  if (tcgetattr(in, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(in, TCSANOW, &quiet) != 0) return std::nullopt;
  std::string bytes;
  std::size_t report = std::string::npos;
  if (write(out, "\x1b[6n", 4) == 4) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (report == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{in, POLLIN, 0};
      char c = 0;
      if (poll(&ready, 1, 50) > 0 && read(in, &c, 1) == 1) {
        bytes += c;
        if (c == 'R') report = ReportAtEnd(bytes);
      }
    }
  }
  tcsetattr(in, TCSANOW, &saved);
  // Digits alone on either side of the semicolon: ReportAtEnd saw to it.
  std::optional<CursorPosition> at;
  if (report != std::string::npos) {
    std::string_view numbers(bytes.data() + report + 2, bytes.size() - report - 3);
    std::size_t semicolon = numbers.find(';');
    auto line = panelemu::ParseUnsigned(numbers.substr(0, semicolon), 10);
    auto column = panelemu::ParseUnsigned(numbers.substr(semicolon + 1), 10);
    constexpr auto kMost = static_cast<unsigned long>(std::numeric_limits<int>::max());
    if (line && column && *line <= kMost && *column <= kMost)
      at = CursorPosition{static_cast<int>(*line), static_cast<int>(*column)};
  }
  std::optional<int> column = at ? std::optional<int>(at->column) : std::nullopt;
  *typedAhead = TakeTypedAhead(std::string_view(bytes).substr(0, report), saved, column);
  return at;
}

// A feed typed on the same terminal is echoed under the drawing, where the floating drawing
// could not follow it: then the drawing is pinned to the lines it starts on.
TerminalPanel TerminalFor(int fd, bool typing, TypedAhead* typedAhead, bool dots) {
  winsize size = TerminalSize(fd);
  std::optional<int> pinnedTop;
  if (typing) {
    if (std::optional<CursorPosition> at = AskCursor(STDIN_FILENO, fd, typedAhead))
      pinnedTop = at->line;
  }
  return TerminalPanel(ColourWanted(), size.ws_col, size.ws_row, pinnedTop, dots);
}

}  // namespace

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

bool TerminalCanShowPanel(int fd) {
  if (!isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  winsize size = TerminalSize(fd);
  return TerminalPanel::Fits(size.ws_col, size.ws_row, isatty(STDIN_FILENO));
}

bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

LiveView::LiveView(int fd, const panel::Bench& bench, std::optional<unsigned> pace, panel::Rom rom,
                   bool dots)
    : fd_(fd),
      bench_(bench),
      pace_(pace),
      rom_(rom),
      readsTyping_(isatty(STDIN_FILENO)),
      terminal_(TerminalFor(fd, readsTyping_, &typedAhead_, dots)) {
  WatchResizes();
  Draw(0);
  ShowTypedAhead();
}

LiveView::~LiveView() { Finish(PanelNow()); }

panel::Micros LiveView::PanelNow() const {
  if (!pace_) return lastEvent_;
  auto real = std::chrono::duration_cast<std::chrono::microseconds>(Wall::now() - lastEventWall_);
  return lastEvent_ + static_cast<panel::Micros>(real.count()) * *pace_;
}

void LiveView::OnPortAccess(panel::Micros t, panel::Direction, std::uint16_t, std::uint8_t) {
  lastEvent_ = t;
  lastEventWall_ = Wall::now();
}

void LiveView::OnLatched(panel::Micros, bool RS, std::uint8_t byte) {
  ++status_.cycles;
  status_.lastInstruction = InstructionInWords(RS, byte, panel::RomText(rom_, byte));
}

void LiveView::OnStateChanged(panel::Micros t) {
  pending_ = true;
  if (Wall::now() - lastDraw_ >= kFrameInterval) Draw(t);
}

void LiveView::Tick() {
  if (pending_ || pace_ || G_resized) Draw(PanelNow());
}

void LiveView::ShowBelow(std::string_view text) { Write(terminal_.Below(text)); }

// What the terminal would have shown of the typing ahead goes where it shows the typing: under
// the drawing when that is the typing's terminal, else on the typing's own.
void LiveView::ShowTypedAhead() {
  if (typedAhead_.echo.empty()) return;
  if (SameTerminal(STDIN_FILENO, fd_)) {
    ShowBelow(typedAhead_.echo);
  } else {
    // A terminal opened for reading only shows nothing.
    panelemu::WriteAll(STDIN_FILENO, typedAhead_.echo.data(), typedAhead_.echo.size());
  }
  typedAhead_.echo.clear();
}

void LiveView::Close() { Finish(PanelNow()); }

void LiveView::OnHardwareError(panel::Micros t, std::string_view) { Finish(t); }

// A program ended by a signal sends no last record, so the panel's time is taken from the
// clock too.
void LiveView::OnEnd(panel::Micros t) { Finish(std::max(t, PanelNow())); }

void LiveView::Draw(panel::Micros now) {
  if (finished_) return;
  if (G_resized) {
    G_resized = 0;
    winsize size = TerminalSize(fd_);
    Write(terminal_.Resize(size.ws_col, size.ws_row));
  }
  // An estimate made while the program was quiet may run ahead of the next record's time.
  status_.panelMicroseconds = std::max(now, status_.panelMicroseconds);
  Write(terminal_.Update(PictureOf(bench_.controller(), rom_, now), status_));
  lastDraw_ = Wall::now();
  pending_ = false;
}

// The last picture stays on the terminal, and the shell's prompt comes below it.
void LiveView::Finish(panel::Micros now) {
  if (finished_) return;
  Draw(now);
  finished_ = true;
  Write(terminal_.Restore());
}

void LiveView::Write(const std::string& bytes) const {
  // When it fails, the terminal is gone, and there is no one left to show.
  panelemu::WriteAll(fd_, bytes.data(), bytes.size());
}

}  // namespace sim
