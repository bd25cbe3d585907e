// The live drawing of the 2x20 module as lines of cells, one terminal column each: the bezel,
// the glass and the status line under it. Its text form gives each cell of the panel one
// column; its dots form draws the 5x8 dots of each cell in braille. What goes to the terminal,
// and when, is TerminalPanel's (terminal_panel.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glass.h"

namespace sim {

struct PanelStatus {
  std::uint64_t panelMicroseconds = 0;  // panel time since lcdtext started
  std::uint64_t cycles = 0;             // bytes latched so far
  std::string lastInstruction;          // in words; empty before the first
  std::string note{};  // when not empty, said in place of the items above (what is waited for)
};

enum class CellStyle : std::uint8_t { kPlain, kGlass, kDarkGlass, kCursor, kLitCell };

struct FrameCell {
  std::string text;  // what the column shows; empty for the second column of a wide character
  CellStyle style = CellStyle::kPlain;
  bool operator==(const FrameCell&) const = default;
};
using FrameLine = std::vector<FrameCell>;

// Lines and columns of the drawing, bezel and status line included: in the text form one
// line a row of cells; in the dots form three braille characters a cell, two lines a row of
// cells and one between the rows.
inline constexpr int kFrameLines = 5;
inline constexpr int kFrameColumns = panel::kVisibleColumns + 4;
inline constexpr int kDotsFrameLines = 8;
inline constexpr int kDotsFrameColumns = 3 * panel::kVisibleColumns + 4;

struct FrameForm {
  bool dots = false;      // the dots form; else the text form
  int statusColumns = 0;  // the most the status line may take
  std::string bezelNote;  // said on the bezel's lower edge, when not empty
};

std::vector<FrameLine> Frame(const panel::Glass& picture, const PanelStatus& status,
                             const FrameForm& form);

}  // namespace sim
