// A picture of the module as it looks, as an SVG document: the circuit board, the bezel, the
// backlit glass with its 2x20 cells of 5x8 dots, faint where unlit, and the dots it lights
// (panel::LitDots): one group of rectangles per cell, row by row.
#pragma once

#include <string>

#include "glass.h"

namespace sim {

std::string PanelSvg(const panel::Glass& picture);

}  // namespace sim
