#include "screen_view.h"

#include "display.h"
#include "dots_text.h"
#include "panel_snapshot.h"

namespace sim {

void ScreenView::OnEnd(panel::Micros t) {
  if (forms_.rows) {
    for (int row = 0; row < panel::kVisibleRows; ++row)
      out_.Write("|" + panel::ShownText(bench_.controller(), row, rom_) + "|\n");
  }
  if (forms_.dots) out_.Write(DotsText(PictureOf(bench_.controller(), rom_, t)));
}

}  // namespace sim
