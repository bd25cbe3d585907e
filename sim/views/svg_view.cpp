/*
 * Draws the glass at the end time as one SVG document.
 */
#include "svg_view.h"

#include "svg_picture.h"
#include "write_text.h"

namespace sim {

void SvgView::OnEnd(panel::Micros t) { WriteText(out(), PanelSvg(GlassAt(t))); }

}  // namespace sim
