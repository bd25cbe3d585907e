#include "panel_snapshot.h"

#include "char_rom.h"
#include "display.h"
#include "geometry.h"

namespace sim {
namespace {

// The visible cell that shows the address counter's DDRAM address, if one does: the cursor
// and the blinking cell sit there. While CGRAM is addressed neither is shown.
std::optional<CellPosition> CellAtAddressCounter(const panel::Controller& controller) {
  if (controller.AddressesCgram()) return std::nullopt;
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    for (int column = 0; column < panel::kVisibleColumns; ++column) {
      auto address =
          panel::VisibleAddress(row, column, controller.DisplayShift(), controller.flags().N);
      if (address == controller.AC()) return CellPosition{row, column};
    }
  }
  return std::nullopt;
}

}  // namespace

PanelPicture PictureOf(const panel::Controller& controller, panel::Rom rom, panel::Micros now) {
  PanelPicture picture;
  const panel::ControllerFlags& flags = controller.flags();
  picture.displayOn = flags.D;
  for (int row = 0; row < kPictureRows; ++row) {
    panel::VisibleRow shown = panel::ShownRow(controller, row);
    auto& glyphs = picture.glyphs[static_cast<std::size_t>(row)];
    auto& dots = picture.dots[static_cast<std::size_t>(row)];
    for (std::size_t column = 0; column < shown.size(); ++column) {
      const auto& code = shown[column];
      glyphs[column] = code ? panel::RomText(rom, *code) : " ";  // a dark cell: blank, no dots
      if (code) dots[column] = panel::CellGlyph(controller, rom, *code);
    }
  }
  if (flags.D && (flags.C || flags.B)) {
    std::optional<CellPosition> cell = CellAtAddressCounter(controller);
    if (flags.C) picture.cursor = cell;
    if (flags.B) picture.blink = cell;
  }
  picture.blinkPhaseLit = BlinkPhaseLit(now);
  return picture;
}

}  // namespace sim
