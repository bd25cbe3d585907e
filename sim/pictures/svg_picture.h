// A picture of the module as it looks, as an SVG document: the circuit board, the bezel, the
// backlit glass with its 2x20 cells of 5x8 dots, faint where unlit, and the dots it lights
// (LitDots): one group of rectangles per cell, row by row.
#pragma once

#include <string>

#include "panel_picture.h"

namespace sim {

std::string PanelSvg(const PanelPicture& picture);

}  // namespace sim
