/*
 * Writes the panel's final state when the run ends: text rows first, then dots, each only if its
 * form is chosen.
 */
#include "screen_view.h"

#include "display.h"
#include "dots_text.h"
#include "glass.h"
#include "write_text.h"

namespace sim {

void ScreenView::OnEnd(panel::Micros t) {
  if (forms_.rows) {
    for (int row = 0; row < panel::kVisibleRows; ++row)
      WriteText(out_, "|" + panel::ShownText(machine_.controller(), row, rom_) + "|\n");
  }
  // Unlike the rows, the dots depend on the time t.
  if (forms_.dots) WriteText(out_, DotsText(panel::GlassAt(machine_.controller(), rom_, t)));
}

}  // namespace sim
