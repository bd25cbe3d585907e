// A picture of the module as it looks, as an SVG document: the circuit board, the bezel, the
// backlit glass with its 2x20 cells of 5x8 dots, and the characters the glass shows.
#pragma once

#include <string>

#include "panel_picture.h"

namespace sim {

std::string PanelSvg(const PanelPicture& picture);

}  // namespace sim
