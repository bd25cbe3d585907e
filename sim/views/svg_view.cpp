#include "svg_view.h"

#include "panel_snapshot.h"
#include "svg_picture.h"

namespace sim {

void SvgView::OnEnd(panel::Micros t) {
  out_.Write(PanelSvg(PictureOf(bench_.controller(), rom_, t)));
}

}  // namespace sim
