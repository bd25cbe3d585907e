#include "glass.h"

namespace panel {
namespace {

// The visible cell that shows the address counter's DDRAM address, if one does: the cursor
// and the blinking cell sit there. While CGRAM is addressed neither is shown.
std::optional<CellPosition> CellAtAddressCounter(const Controller& controller) {
  if (controller.AddressesCgram()) return std::nullopt;
  for (int row = 0; row < kVisibleRows; ++row) {
    for (int column = 0; column < kVisibleColumns; ++column) {
      auto address = VisibleAddress(row, column, controller.DisplayShift(), controller.flags().N);
      if (address == controller.AC()) return CellPosition{row, column};
    }
  }
  return std::nullopt;
}

// The blink starts lit at power-on and changes phase every kBlinkPhaseTime.
bool BlinkPhaseLit(Micros t) { return (t / Controller::kBlinkPhaseTime) % 2 == 0; }

}  // namespace

Glass GlassAt(const Controller& controller, Rom rom, Micros t) {
  Glass glass;
  glass.rom = rom;
  const ControllerFlags& flags = controller.flags();
  glass.displayOn = flags.D;
  for (int row = 0; row < kVisibleRows; ++row) {
    auto index = static_cast<std::size_t>(row);
    glass.codes[index] = ShownRow(controller, row);
    for (std::size_t column = 0; column < glass.codes[index].size(); ++column) {
      const auto& code = glass.codes[index][column];
      if (code) glass.dots[index][column] = CellGlyph(controller, rom, *code);
    }
  }
  if (flags.D && (flags.C || flags.B)) {
    std::optional<CellPosition> cell = CellAtAddressCounter(controller);
    if (flags.C) glass.cursor = cell;
    if (flags.B) glass.blink = cell;
  }
  glass.blinkPhaseLit = BlinkPhaseLit(t);
  return glass;
}

Glyph LitDots(const Glass& glass, CellPosition cell) {
  Glyph lit{};
  if (!glass.displayOn) return lit;
  constexpr std::uint8_t kWholeRow = 0x1F;
  if (glass.blink == cell && glass.blinkPhaseLit) {
    lit.fill(kWholeRow);
    return lit;
  }
  lit = glass.dots[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)];
  if (glass.cursor == cell) lit.back() = kWholeRow;  // the cursor is the 8th row
  return lit;
}

}  // namespace panel
