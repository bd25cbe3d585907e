/*
 * Builds the text line by line, so each dot row asks panel::LitDots for every cell across again.
 */
#include "dots_text.h"

namespace sim {

std::string DotsText(const panel::Glass& picture) {
  std::string text;
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    if (row > 0) text += '\n';
    for (int dotRow = 0; dotRow < panel::kGlyphRows; ++dotRow) {
      for (int column = 0; column < panel::kVisibleColumns; ++column) {
        if (column > 0) text += ' ';
        std::uint8_t lit = panel::LitDots(picture, {row, column})[static_cast<std::size_t>(dotRow)];
        // Bit 4 is the leftmost dot, so 0x11 prints as "#...#".
        for (int dot = panel::kGlyphColumns - 1; dot >= 0; --dot)
          text += (lit >> dot) & 1 ? '#' : '.';
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace sim
