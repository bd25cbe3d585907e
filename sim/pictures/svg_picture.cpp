#include "svg_picture.h"

#include "svg_panel.h"

namespace sim {
namespace {

using svg::CellX;
using svg::CellY;
using svg::Format;

// One cell's lit dots, placed on the glass.
std::string Cell(const panel::Glyph& lit, int row, int column) {
  return Format(R"svg(<g class="cell" transform="translate(%.1f %.1f)">)svg", CellX(column),
                CellY(row)) +
         svg::DotRects(lit) + "</g>\n";
}

// What the controller lights, dot by dot: the characters as the character generator draws
// them, the underline cursor on the 8th dot row, and the blinking cell with all dots on in its
// lit phase. Each row's 20 cells in column order, blank cells included.
std::string LitCells(const panel::Glass& picture) {
  std::string out = Format(R"svg(<g class="lit" fill="%s">
)svg",
                           svg::kLitColour);
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    out += Format(R"svg(<g id="row%d" class="row">
)svg",
                  row + 1);
    for (int column = 0; column < panel::kVisibleColumns; ++column)
      out += Cell(panel::LitDots(picture, {row, column}), row, column);
    out += "</g>\n";
  }
  return out + "</g>\n";
}

}  // namespace

std::string PanelSvg(const panel::Glass& picture) {
  std::string title =
      std::string("2x20 character panel, display ") + (picture.displayOn ? "on" : "off");
  return svg::Header(title) + svg::Definitions() + svg::Board() + svg::Glass() + LitCells(picture) +
         "</svg>\n";
}

}  // namespace sim
