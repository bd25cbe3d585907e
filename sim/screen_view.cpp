#include "screen_view.h"

#include "display.h"

namespace sim {

void ScreenView::OnEnd(panel::Micros) {
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    out_.Write("|" + panel::ShownText(bench_.controller(), row) + "|\n");
  }
}

}  // namespace sim
