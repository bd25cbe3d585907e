#include "svg_view.h"

#include "panel_snapshot.h"
#include "svg_picture.h"

namespace sim {

void SvgView::OnEnd(panel::Micros t) {
  file_ << PanelSvg(PictureOf(bench_.controller(), t));
  file_.flush();
}

}  // namespace sim
