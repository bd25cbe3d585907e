#include "display.h"

#include "char_rom.h"

namespace panel {

VisibleRow ShownRow(const Controller& controller, int row) {
  VisibleRow cells{};
  if (!controller.flags().D) return cells;
  for (int column = 0; column < kVisibleColumns; ++column) {
    auto address = VisibleAddress(row, column, controller.DisplayShift(), controller.flags().N);
    if (address) cells[static_cast<std::size_t>(column)] = controller.Ddram(*address);
  }
  return cells;
}

std::string ShownText(const Controller& controller, int row) {
  std::string text;
  for (const auto& cell : ShownRow(controller, row))
    text += cell ? A00Glyph(*cell) : " ";
  return text;
}

}  // namespace panel
