#include "terminal_panel.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "text_columns.h"

namespace sim {
namespace {

const std::string kHideCursor = "\x1b[?25l";
const std::string kShowCursor = "\x1b[?25h";
constexpr const char* kResetAttributes = "\x1b[0m";
constexpr const char* kClearToEndOfLine = "\x1b[K";
const std::string kSaveCursor =
    "\x1b"
    "7";
const std::string kRestoreCursor =
    "\x1b"
    "8";
constexpr int kLinesToType = 8;  // kept free under a pinned drawing

std::string Sequence(int count, char final) {
  char text[16];
  std::snprintf(text, sizeof text, "\x1b[%d%c", count, final);
  return text;
}

// The cursor moves relative to where it is, so the drawing works wherever the terminal has it.
std::string MoveVertically(int from, int to) {
  if (to < from) return Sequence(from - to, 'A');
  if (to > from) return Sequence(to - from, 'B');
  return "";
}

std::string Sequence2(int first, int second, char final) {
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[%d;%d%c", first, second, final);
  return text;
}

std::string MoveTo(int line) { return Sequence2(line, 1, 'H'); }

std::string MoveToColumn(std::size_t column) {
  return column == 0 ? "\r" : "\r" + Sequence(static_cast<int>(column), 'C');
}

}  // namespace

// Dots asked for on a terminal too small for them: the text form says what they need.
std::string TerminalPanel::DotsNeed() const {
  if (!dotsWanted_ || dotsShown_) return "";
  char text[32];
  std::snprintf(text, sizeof text, " dots need %dx%d ", kDotsColumns,
                kDotsLines + (pinnedTop_ ? 2 : 1));
  return text;
}

std::string TerminalPanel::Sgr(CellStyle style) const {
  if (!color_) return style == CellStyle::kCursor ? "\x1b[0;4m" : kResetAttributes;
  switch (style) {
    case CellStyle::kPlain:
      return kResetAttributes;
    case CellStyle::kGlass:
    case CellStyle::kLitCell:
      return "\x1b[0;38;5;234;48;5;148m";  // dark dots on backlit green
    case CellStyle::kDarkGlass:
      return "\x1b[0;38;5;240;48;5;236m";
    case CellStyle::kCursor:
      return "\x1b[0;4;38;5;234;48;5;148m";
  }
  return kResetAttributes;
}

std::string TerminalPanel::Redraw(const Line& line, std::size_t from, std::size_t to) const {
  std::string out = MoveToColumn(from);
  for (std::size_t i = from; i < to && i < line.size(); ++i) {
    if (i == from || line[i].style != line[i - 1].style) out += Sgr(line[i].style);
    out += line[i].text;
  }
  out += kResetAttributes;
  if (to > line.size()) out += kClearToEndOfLine;
  return out;
}

// The columns [first, last) where two versions of a line differ, if they do.
std::optional<std::pair<std::size_t, std::size_t>> TerminalPanel::Changed(const Line& before,
                                                                          const Line& now) {
  std::size_t width = std::max(now.size(), before.size());
  std::size_t first = width, last = 0;
  for (std::size_t c = 0; c < width; ++c) {
    bool same = c < now.size() && c < before.size() && now[c] == before[c];
    if (same) continue;
    first = std::min(first, c);
    last = c + 1;
  }
  if (first == width) return std::nullopt;
  return std::pair{first, last};
}

std::string TerminalPanel::Update(const panel::Glass& picture, const PanelStatus& status) {
  if (tooSmall_) return "";
  // One column short of the width, so that the status line never wraps.
  FrameForm form{.dots = dotsShown_, .statusColumns = width_ - 1, .bezelNote = DotsNeed()};
  std::vector<Line> frame = Frame(picture, status, form);
  std::string out = pinnedTop_ ? PinnedUpdate(frame) : FloatingUpdate(frame);
  drawn_ = std::move(frame);
  return out;
}

std::string TerminalPanel::FloatingUpdate(const std::vector<Line>& frame) {
  std::string out = EndTextLine();
  int home = Lines() + linesBelow_;
  if (home >= height_) {
    drawn_.clear();  // the drawing's top has scrolled away: start again below the text
    linesBelow_ = 0;
    home = Lines();
  }
  if (drawn_.empty()) {
    out += kHideCursor + "\r";
    for (const Line& line : frame)
      out += Redraw(line, 0, line.size()) + "\r\n";
    return out;
  }
  std::size_t unchanged = out.size();
  int at = home;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    auto span = Changed(drawn_[i], frame[i]);
    if (!span) continue;
    int line = static_cast<int>(i);
    out += MoveVertically(at, line) + Redraw(frame[i], span->first, span->second);
    at = line;
  }
  if (out.size() != unchanged) out += MoveVertically(at, home) + "\r";
  return out;
}

// The drawing holds its lines of the screen; the lines below it are made a scrolling region,
// so whatever else appears there (the feed typed in, messages) scrolls without moving it. The
// cursor stays visible there for typing, hidden only while the drawing changes.
std::string TerminalPanel::PinnedUpdate(const std::vector<Line>& frame) {
  std::string out;
  if (drawn_.empty()) {
    // Room below the drawing for a few lines of typing: near the bottom, the screen moves up.
    int room = std::min(kLinesToType, height_ - Lines());
    int excess = *pinnedTop_ + Lines() + room - 1 - height_;
    if (excess > 0) {
      out += MoveTo(height_) + std::string(static_cast<std::size_t>(excess), '\n');
      *pinnedTop_ = std::max(1, *pinnedTop_ - excess);
    }
    out += kHideCursor;
    int at = *pinnedTop_;
    for (const Line& line : frame)
      out += MoveTo(at++) + Redraw(line, 0, line.size()) + kClearToEndOfLine;
    return out + Sequence2(*pinnedTop_ + Lines(), height_, 'r') + MoveTo(*pinnedTop_ + Lines()) +
           kShowCursor;
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
    auto span = Changed(drawn_[i], frame[i]);
    if (span)
      out +=
          MoveTo(*pinnedTop_ + static_cast<int>(i)) + Redraw(frame[i], span->first, span->second);
  }
  if (out.empty()) return out;
  return kHideCursor + kSaveCursor + out + kRestoreCursor + kShowCursor;
}

// Counts the lines the text takes, wrapped at the terminal's width, so that the drawing is
// still found above it.
std::string TerminalPanel::Below(std::string_view text) {
  // A pinned drawing's text scrolls in the region below it; none is drawn while too small.
  if (pinnedTop_ || tooSmall_) return std::string(text);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\r\n";
      ++linesBelow_;
      textColumn_ = 0;
      continue;
    }
    bool startsCharacter = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (startsCharacter && ++textColumn_ > width_) {
      ++linesBelow_;
      textColumn_ = 1;
    }
    out += c;
  }
  return out;
}

// A line of text left open is closed, so that the drawing's updates find the cursor at the
// start of a line of its own.
std::string TerminalPanel::EndTextLine() {
  if (textColumn_ == 0) return "";
  textColumn_ = 0;
  ++linesBelow_;
  return "\r\n";
}

bool TerminalPanel::Fits(int width, int height, bool pinned) {
  return width >= kColumns && height >= (pinned ? kMinimumPinnedHeight : kMinimumHeight);
}

bool TerminalPanel::FitsDots(int width, int height, bool pinned) {
  return width >= kDotsColumns && height >= kDotsLines + (pinned ? 2 : 1);
}

std::string TerminalPanel::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  drawn_.clear();
  linesBelow_ = 0;
  textColumn_ = 0;
  std::string out = kResetAttributes;
  if (pinnedTop_) {
    pinnedTop_ = 1;
    out += "\x1b[r";  // the whole screen scrolls until the drawing sets its region again
  }
  out += "\x1b[H\x1b[J";
  tooSmall_ = !Fits(width, height, pinnedTop_.has_value());
  dotsShown_ = dotsWanted_ && FitsDots(width, height, pinnedTop_.has_value());
  if (tooSmall_) {
    char text[64];
    std::snprintf(text, sizeof text, "Terminal too small for the panel (%dx%d needed)", kColumns,
                  pinnedTop_ ? kMinimumPinnedHeight : kMinimumHeight);
    out += WholeWords(text, width - 1) + "\r\n";  // one line: it never wraps
  }
  return out;
}

std::string TerminalPanel::Restore() {
  std::string scrollWhole = pinnedTop_ ? kSaveCursor + std::string("\x1b[r") + kRestoreCursor : "";
  return EndTextLine() + scrollWhole + kResetAttributes + kShowCursor;
}

}  // namespace sim
