#include "screen_view.h"

#include "char_rom.h"
#include "display.h"

namespace sim {

void ScreenView::OnEnd(panel::Micros) {
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    std::string text = "|";
    for (const auto& cell : panel::ShownRow(bench_.controller(), row)) {
      text += cell ? panel::A00Glyph(*cell) : " ";
    }
    out_.Write(text + "|\n");
  }
}

}  // namespace sim
