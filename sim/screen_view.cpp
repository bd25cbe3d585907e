/*
 * Writes the panel's final state as text when the run ends: the framed character rows, the dots
 * drawing, or both.
 */
#include "screen_view.h"

#include "display.h"
#include "dots_text.h"
#include "glass.h"

namespace sim {

void ScreenView::OnEnd(panel::Micros t) {
  if (forms_.rows) {
    for (int row = 0; row < panel::kVisibleRows; ++row)
      out_.Write("|" + panel::ShownText(bench_.controller(), row, rom_) + "|\n");
  }
  if (forms_.dots) out_.Write(DotsText(panel::GlassAt(bench_.controller(), rom_, t)));
}

}  // namespace sim
