#include "live_view.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "char_rom.h"
#include "cursor_report.h"
#include "glass.h"
#include "instruction_words.h"
#include "terminal.h"
#include "write_all.h"

namespace sim {
namespace {

// Fast enough to look smooth, slow enough that a run under the virtual clock, with
// thousands of changes a second, does not flood the terminal.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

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

LiveView::LiveView(int fd, const panel::Machine& machine, std::optional<unsigned> pace,
                   panel::Rom rom, bool dots, bool feedOnTerminal)
    : fd_(fd),
      machine_(&machine),
      pace_(pace),
      rom_(rom),
      readsTyping_(feedOnTerminal),
      terminal_(TerminalFor(fd, readsTyping_, &typedAhead_, dots)) {
  WatchResizes();
  Draw(0);
  ShowTypedAhead();
}

LiveView::~LiveView() { Finish(PanelNow()); }

panel::Micros LiveView::PanelNow() const {
  if (hostZero_) return std::max(lastEvent_, HostClockNow());
  if (!pace_ || !clockRunning_) return lastEvent_;
  auto real = std::chrono::duration_cast<std::chrono::microseconds>(Wall::now() - lastEventWall_);
  return lastEvent_ + static_cast<panel::Micros>(real.count()) * *pace_;
}

// Before its zero (the host's clock set back) the time is 0; the accesses' own times then keep
// it from going back.
panel::Micros LiveView::HostClockNow() const {
  auto since = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(since.count(), 0));
  return now > *hostZero_ ? static_cast<panel::Micros>(now - *hostZero_) : 0;
}

void LiveView::OnPortAccess(panel::Micros t, panel::Direction, std::uint16_t, std::uint8_t) {
  clockRunning_ = true;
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
  if (pending_ || pace_ || Resized()) Draw(PanelNow());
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
    protocol::WriteAll(STDIN_FILENO, typedAhead_.echo.data(), typedAhead_.echo.size());
  }
  typedAhead_.echo.clear();
}

void LiveView::Close() { Finish(PanelNow()); }

void LiveView::Restart(const panel::Machine& machine) {
  machine_ = &machine;
  std::string note = std::move(status_.note);
  status_ = PanelStatus{};
  status_.note = std::move(note);
  lastEvent_ = 0;
  clockRunning_ = false;
  hostZero_.reset();
  Draw(0);
}

void LiveView::CountFromHostClock(std::uint64_t zeroMicros) { hostZero_ = zeroMicros; }

void LiveView::Note(std::string note) {
  if (note == status_.note) return;
  status_.note = std::move(note);
  Draw(PanelNow());
}

void LiveView::OnHardwareError(panel::Micros t, std::string_view) { Finish(t); }

// A program ended by a signal sends no last record, so the panel's time is taken from the
// clock too.
void LiveView::OnEnd(panel::Micros t) { Finish(std::max(t, PanelNow())); }

void LiveView::Draw(panel::Micros now) {
  if (finished_) return;
  if (TakeResize()) {
    winsize size = TerminalSize(fd_);
    Write(terminal_.Resize(size.ws_col, size.ws_row));
  }
  // On the host's clock, a change is drawn at the time it is seen, which may be well after
  // the access (a trace read from its start when the drawing began).
  if (hostZero_) now = std::max(now, HostClockNow());
  // An estimate made while the program was quiet may run ahead of the next record's time.
  status_.panelMicroseconds = std::max(now, status_.panelMicroseconds);
  Write(terminal_.Update(panel::GlassAt(machine_->controller(), rom_, now), status_));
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
  protocol::WriteAll(fd_, bytes.data(), bytes.size());
}

}  // namespace sim
