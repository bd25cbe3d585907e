/*
 * Writes the glass at the run's end as an SVG picture.
 */
#include "svg_view.h"

#include "glass.h"
#include "svg_picture.h"

namespace sim {

void SvgView::OnEnd(panel::Micros t) {
  out_.Write(PanelSvg(panel::GlassAt(bench_.controller(), rom_, t)));
}

}  // namespace sim
