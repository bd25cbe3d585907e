#include "terminal_panel.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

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
constexpr int kGlassMargin = 1;  // blank glass left and right of the 20 characters
constexpr int kGlassWidth = kPictureColumns + 2 * kGlassMargin;
constexpr int kBraillePerCell = 3;  // 2 dot columns each: the cell's 5 and the gap after it
constexpr int kDotsGlassWidth = kBraillePerCell * kPictureColumns + 2 * kGlassMargin;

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

// The drawing gives every cell one terminal column. A glyph wider than that (the ROM's kanji
// take two columns, its superscript -1 is two characters) is cut to the characters that fit,
// or shown as '?' when none does.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

bool IsCombining(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// One character of UTF-8 text, and the terminal columns it takes.
struct Character {
  std::string bytes;
  int columns;
};

std::vector<Character> Characters(const std::string& text) {
  std::vector<Character> characters;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    characters.push_back({text.substr(i, length), IsCombining(c) ? 0 : IsWide(c) ? 2 : 1});
    i += length;
  }
  return characters;
}

int Columns(const std::string& text) {
  int columns = 0;
  for (const Character& c : Characters(text))
    columns += c.columns;
  return columns;
}

std::string OneColumn(const std::string& glyph) {
  std::string kept;
  int columns = 0;
  for (const Character& c : Characters(glyph)) {
    if (columns + c.columns > 1) break;
    columns += c.columns;
    kept += c.bytes;
  }
  return columns == 1 ? kept : "?";
}

// Two dot columns (`firstColumn`, 0 = the leftmost, 5 = the gap after the cell) of four dot
// rows from `firstRow` down, as one braille character: U+2800 plus a bit for each dot.
std::string Braille(const panel::Glyph& lit, int firstRow, int firstColumn) {
  constexpr std::uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  unsigned bits = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 2; ++c) {
      int column = firstColumn + c;
      std::uint8_t row = lit[static_cast<std::size_t>(firstRow + r)];
      if (column < panel::kGlyphColumns && (row >> (panel::kGlyphColumns - 1 - column) & 1))
        bits |= kDotBit[r][c];
    }
  }
  return {static_cast<char>(0xE2), static_cast<char>(0xA0 | bits >> 6),
          static_cast<char>(0x80 | (bits & 0x3F))};
}

// The status line's items, each with the separator before it: the time, the cycles and the
// last instruction's words, split after each ": " and ", " in them. A line cut between items
// never shows half a setting, such as "blink" of "blink off".
std::vector<std::string> StatusItems(const PanelStatus& status) {
  char text[64];
  std::snprintf(text, sizeof text, " %llu.%03llu s",
                static_cast<unsigned long long>(status.panelMicroseconds / 1'000'000),
                static_cast<unsigned long long>(status.panelMicroseconds / 1000 % 1000));
  std::vector<std::string> items = {text};
  std::snprintf(text, sizeof text, "   %llu cycles",
                static_cast<unsigned long long>(status.cycles));
  items.push_back(text);
  const std::string& words = status.lastInstruction;
  std::string item = "   ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool endsItem =
        (words[i] == ':' || words[i] == ',') && i + 1 < words.size() && words[i + 1] == ' ';
    item += words[i];
    if (endsItem) {
      items.push_back(item);
      item.clear();
    }
  }
  if (item != "   ") items.push_back(item);
  return items;
}

// As many of the text's words as fit in `width` columns.
std::string WholeWords(const std::string& text, int width) {
  std::string kept;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start + 1);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);  // with the space before it
    if (Columns(kept + word) > width) break;
    kept += word;
    start = end;
  }
  return kept;
}

// As many whole items as fit in `width` columns.
std::string StatusText(const PanelStatus& status, int width) {
  std::string text;
  int columns = 0;
  for (const std::string& item : StatusItems(status)) {
    columns += Columns(item);
    if (columns > width) break;
    text += item;
  }
  return text;
}

}  // namespace

std::string TerminalPanel::Sgr(Style style) const {
  if (!color_) return style == Style::kCursor ? "\x1b[0;4m" : kResetAttributes;
  switch (style) {
    case Style::kPlain:
      return kResetAttributes;
    case Style::kGlass:
    case Style::kLitCell:
      return "\x1b[0;38;5;234;48;5;148m";  // dark dots on backlit green
    case Style::kDarkGlass:
      return "\x1b[0;38;5;240;48;5;236m";
    case Style::kCursor:
      return "\x1b[0;4;38;5;234;48;5;148m";
  }
  return kResetAttributes;
}

TerminalPanel::Line TerminalPanel::GlassRow(const PanelPicture& picture, int row) const {
  Style glass = picture.displayOn ? Style::kGlass : Style::kDarkGlass;
  Line line{{"│", Style::kPlain}};
  line.insert(line.end(), kGlassMargin, Cell{" ", glass});
  const auto& glyphs = picture.glyphs[static_cast<std::size_t>(row)];
  for (int column = 0; column < kPictureColumns; ++column) {
    Cell cell{" ", glass};
    if (picture.displayOn) {
      CellPosition here{row, column};
      cell.text = OneColumn(glyphs[static_cast<std::size_t>(column)]);
      if (picture.blink == here && picture.blinkPhaseLit) cell = {"█", Style::kLitCell};
      if (picture.cursor == here && cell.style != Style::kLitCell) cell.style = Style::kCursor;
    }
    line.push_back(cell);
  }
  line.insert(line.end(), kGlassMargin, Cell{" ", glass});
  line.push_back({"│", Style::kPlain});
  return line;
}

// One line of the dots form: four dot rows of each cell in a row of cells (`half` 0: the
// upper four, 1: the lower four, the cursor's among them), or the glass between the rows.
TerminalPanel::Line TerminalPanel::DotsLine(const PanelPicture& picture, int row, int half) const {
  Style glass = picture.displayOn ? Style::kGlass : Style::kDarkGlass;
  Line line{{"│", Style::kPlain}};
  line.insert(line.end(), kGlassMargin, Cell{" ", glass});
  for (int column = 0; column < kPictureColumns; ++column) {
    panel::Glyph lit = row < 0 ? panel::Glyph{} : LitDots(picture, {row, column});
    for (int k = 0; k < kBraillePerCell; ++k)
      line.push_back({row < 0 ? " " : Braille(lit, 4 * half, 2 * k), glass});
  }
  line.insert(line.end(), kGlassMargin, Cell{" ", glass});
  line.push_back({"│", Style::kPlain});
  return line;
}

std::vector<TerminalPanel::Line> TerminalPanel::Glass(const PanelPicture& picture) const {
  if (!dotsShown_) return {GlassRow(picture, 0), GlassRow(picture, 1)};
  constexpr int kBetweenRows = -1;
  return {DotsLine(picture, 0, 0), DotsLine(picture, 0, 1), DotsLine(picture, kBetweenRows, 0),
          DotsLine(picture, 1, 0), DotsLine(picture, 1, 1)};
}

std::vector<TerminalPanel::Line> TerminalPanel::Frame(const PanelPicture& picture,
                                                      const PanelStatus& status) const {
  auto glassWidth = static_cast<std::size_t>(dotsShown_ ? kDotsGlassWidth : kGlassWidth);
  auto border = [glassWidth](const char* left, const char* right, const std::string& label) {
    Line line{{left, Style::kPlain}};
    for (std::size_t i = 0; i < glassWidth; ++i) {
      bool inLabel = i >= 1 && i - 1 < label.size();
      line.push_back({inLabel ? std::string(1, label[i - 1]) : "─", Style::kPlain});
    }
    line.push_back({right, Style::kPlain});
    return line;
  };
  // One column short of the width, so that the line never wraps; a character two columns
  // wide takes two cells, the second empty, so that cells and columns stay in step.
  Line statusLine;
  for (const Character& c : Characters(StatusText(status, width_ - 1))) {
    if (c.columns == 0 && !statusLine.empty()) {
      statusLine.back().text += c.bytes;  // a combining mark, on the character before it
      continue;
    }
    statusLine.push_back({c.bytes, Style::kPlain});
    if (c.columns == 2) statusLine.push_back({"", Style::kPlain});
  }
  // Dots asked for on a terminal too small for them: the text form says what they need.
  char dotsNeed[32] = "";
  if (dotsWanted_ && !dotsShown_)
    std::snprintf(dotsNeed, sizeof dotsNeed, " dots need %dx%d ", kDotsColumns,
                  kDotsLines + (pinnedTop_ ? 2 : 1));
  std::vector<Line> frame = {border("┌", "┐", picture.displayOn ? "" : " display off ")};
  for (Line& line : Glass(picture))
    frame.push_back(std::move(line));
  frame.push_back(border("└", "┘", dotsNeed));
  frame.push_back(std::move(statusLine));
  return frame;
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

std::string TerminalPanel::Update(const PanelPicture& picture, const PanelStatus& status) {
  if (tooSmall_) return "";
  std::vector<Line> frame = Frame(picture, status);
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
