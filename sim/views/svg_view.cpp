#include "svg_view.h"

#include "glass.h"
#include "svg_picture.h"
#include "write_text.h"

namespace sim {

void SvgView::OnEnd(panel::Micros t) {
  WriteText(out_, PanelSvg(panel::GlassAt(machine_.controller(), rom_, t)));
}

}  // namespace sim
