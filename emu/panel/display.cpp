/*
 * Turns the controller's RAM and flags into codes, dots or text for one row or cell, reading them
 * afresh on each call.
 */
#include "display.h"

namespace panel {

VisibleRow ShownRow(const Controller& controller, int row) {
  VisibleRow cells{};
  if (!controller.flags().D) return cells;
  for (int column = 0; column < kVisibleColumns; ++column) {
    // In two-line mode with a display shift of 39, column 1 of row 0 wraps round to address 0x00.
    auto address = VisibleAddress(row, column, controller.DisplayShift(), controller.flags().N);
    if (address) cells[static_cast<std::size_t>(column)] = controller.Ddram(*address);
  }
  return cells;
}

Glyph CellGlyph(const Controller& controller, Rom rom, std::uint8_t code) {
  if (code >= kCgramCodes) return RomGlyph(rom, code);
  constexpr std::uint8_t kCharacters = 8, kDots = 0x1F;  // CGRAM's bits 5-7 show nothing
  Glyph glyph{};
  // Code 0x0A picks character 2, whose rows start at CGRAM address 16.
  auto first = static_cast<std::uint8_t>((code % kCharacters) * kGlyphRows);
  for (std::size_t row = 0; row < glyph.size(); ++row)
    glyph[row] = controller.Cgram(static_cast<std::uint8_t>(first + row)) & kDots;
  return glyph;
}

std::string ShownText(const Controller& controller, int row, Rom rom) {
  std::string text;
  for (const auto& cell : ShownRow(controller, row))
    text += cell ? RomText(rom, *cell) : " ";
  return text;
}

}  // namespace panel
