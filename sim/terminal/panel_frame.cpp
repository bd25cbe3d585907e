#include "panel_frame.h"

#include <array>
#include <cstdio>
#include <utility>

#include "text_columns.h"
#include "utf8.h"

namespace sim {
namespace {

constexpr int kGlassMargin = 1;  // blank glass left and right of the 20 characters
constexpr int kGlassWidth = panel::kVisibleColumns + 2 * kGlassMargin;
constexpr int kBraillePerCell = 3;  // 2 dot columns each: the cell's 5 and the gap after it
constexpr int kDotsGlassWidth = kBraillePerCell * panel::kVisibleColumns + 2 * kGlassMargin;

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
  std::array<char, 4> bytes{};
  return std::string(bytes.data(), panel::EncodeUtf8(U'\u2800' + bits, bytes));
}

// The status line's items, each with the separator before it: the time, the cycles and the
// last instruction's words, split after each ": " and ", " in them. A line cut between items
// never shows half a setting, such as "blink" of "blink off".
std::vector<std::string> StatusItems(const PanelStatus& status) {
  if (!status.note.empty()) {
    std::vector<std::string> words;  // a note cut to the width ends after a whole word
    std::size_t at = 0;
    while (at < status.note.size()) {
      std::size_t space = status.note.find(' ', at);
      if (space == std::string::npos) space = status.note.size();
      words.push_back(" " + status.note.substr(at, space - at));
      at = space + 1;
    }
    return words;
  }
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

// A character two columns wide takes two cells, the second empty, so that cells and columns
// stay in step.
FrameLine StatusLine(const PanelStatus& status, int width) {
  FrameLine line;
  for (const Character& c : Characters(StatusText(status, width))) {
    if (c.columns == 0 && !line.empty()) {
      line.back().text += c.bytes;  // a combining mark, on the character before it
      continue;
    }
    line.push_back({c.bytes, CellStyle::kPlain});
    if (c.columns == 2) line.push_back({"", CellStyle::kPlain});
  }
  return line;
}

FrameLine GlassRow(const panel::Glass& picture, int row) {
  CellStyle glass = picture.displayOn ? CellStyle::kGlass : CellStyle::kDarkGlass;
  FrameLine line{{"│", CellStyle::kPlain}};
  line.insert(line.end(), kGlassMargin, FrameCell{" ", glass});
  const auto& codes = picture.codes[static_cast<std::size_t>(row)];
  for (int column = 0; column < panel::kVisibleColumns; ++column) {
    FrameCell cell{" ", glass};
    if (picture.displayOn) {
      panel::CellPosition here{row, column};
      const auto& code = codes[static_cast<std::size_t>(column)];
      if (code) cell.text = OneColumn(std::string(panel::RomText(picture.rom, *code)));
      if (picture.blink == here && picture.blinkPhaseLit) cell = {"█", CellStyle::kLitCell};
      if (picture.cursor == here && cell.style != CellStyle::kLitCell)
        cell.style = CellStyle::kCursor;
    }
    line.push_back(cell);
  }
  line.insert(line.end(), kGlassMargin, FrameCell{" ", glass});
  line.push_back({"│", CellStyle::kPlain});
  return line;
}

// One line of the dots form: four dot rows of each cell in a row of cells (`half` 0: the
// upper four, 1: the lower four, the cursor's among them), or the glass between the rows.
FrameLine DotsLine(const panel::Glass& picture, int row, int half) {
  CellStyle glass = picture.displayOn ? CellStyle::kGlass : CellStyle::kDarkGlass;
  FrameLine line{{"│", CellStyle::kPlain}};
  line.insert(line.end(), kGlassMargin, FrameCell{" ", glass});
  for (int column = 0; column < panel::kVisibleColumns; ++column) {
    panel::Glyph lit = row < 0 ? panel::Glyph{} : panel::LitDots(picture, {row, column});
    for (int k = 0; k < kBraillePerCell; ++k)
      line.push_back({row < 0 ? " " : Braille(lit, 4 * half, 2 * k), glass});
  }
  line.insert(line.end(), kGlassMargin, FrameCell{" ", glass});
  line.push_back({"│", CellStyle::kPlain});
  return line;
}

std::vector<FrameLine> GlassLines(const panel::Glass& picture, bool dots) {
  if (!dots) return {GlassRow(picture, 0), GlassRow(picture, 1)};
  constexpr int kBetweenRows = -1;
  return {DotsLine(picture, 0, 0), DotsLine(picture, 0, 1), DotsLine(picture, kBetweenRows, 0),
          DotsLine(picture, 1, 0), DotsLine(picture, 1, 1)};
}

// An edge of the bezel, with a label set into it one column in.
FrameLine BezelEdge(const char* left, const char* right, const std::string& label, bool dots) {
  auto glassWidth = static_cast<std::size_t>(dots ? kDotsGlassWidth : kGlassWidth);
  FrameLine line{{left, CellStyle::kPlain}};
  for (std::size_t i = 0; i < glassWidth; ++i) {
    bool inLabel = i >= 1 && i - 1 < label.size();
    line.push_back({inLabel ? std::string(1, label[i - 1]) : "─", CellStyle::kPlain});
  }
  line.push_back({right, CellStyle::kPlain});
  return line;
}

}  // namespace

std::vector<FrameLine> Frame(const panel::Glass& picture, const PanelStatus& status,
                             const FrameForm& form) {
  std::vector<FrameLine> frame = {
      BezelEdge("┌", "┐", picture.displayOn ? "" : " display off ", form.dots)};
  for (FrameLine& line : GlassLines(picture, form.dots))
    frame.push_back(std::move(line));
  frame.push_back(BezelEdge("└", "┘", form.bezelNote, form.dots));
  frame.push_back(StatusLine(status, form.statusColumns));
  return frame;
}

}  // namespace sim
