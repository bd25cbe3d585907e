// The module's drawing that its SVG picture and its animation share: the geometry of the board,
// the bezel, the glass and its 2x20 cells of 5x8 dots, the parts drawn the same in both, and a
// cell's lit dots as rectangles. Both draw in plain opaque colours with no stroke and no text,
// for the renderers that paint anything else wrong (ImageMagick's own: gradients, patterns and
// translucent fills black, a black outline round every shape, nothing after a missing font).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "char_rom.h"
#include "geometry.h"

namespace sim::svg {

template <typename... Values>
std::string Format(const char* format, Values... values) {
  int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// The colour of the dots the glass lights; the groups of lit cells take it as their fill.
inline constexpr const char* kLitColour = "#1b270b";

// The top left corner of a visible cell, in the document's coordinates.
double CellX(int column);
double CellY(int row);

// The rectangles of a cell's lit dots, in the cell's own coordinates, row by row.
std::string DotRects(const panel::Glyph& lit);

// From the XML declaration to the title: the root, the module's size and no stroke for any shape.
std::string Header(std::string_view title);

// The definitions: the 40 dots of one cell (id "dots"), which every cell shows unlit, and `more`.
std::string Definitions(std::string_view more = {});

// The circuit board with its holes and the row of 16 connector pads.
std::string Board();

// The bezel, the backlit glass and every cell's unlit dots on it.
std::string Glass();

}  // namespace sim::svg
