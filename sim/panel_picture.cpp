/*
 * Combines a picture's stored dots with its blink and cursor to give one cell's lit dots.
 */
#include "panel_picture.h"

namespace sim {

panel::Glyph LitDots(const PanelPicture& picture, CellPosition cell) {
  panel::Glyph lit{};
  if (!picture.displayOn) return lit;
  constexpr std::uint8_t kWholeRow = 0x1F;
  if (picture.blink == cell && picture.blinkPhaseLit) {
    lit.fill(kWholeRow);
    return lit;
  }
  // The indexes are not checked: row must be 0 or 1, column 0 to 19.
  lit = picture.dots[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)];
  if (picture.cursor == cell) lit.back() = kWholeRow;  // the cursor is the 8th row
  return lit;
}

}  // namespace sim
