// What the module shows: the character code in each visible cell, or nothing where the cell
// is dark (display off, or the second row in one-line mode). Every view draws from this.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "geometry.h"
#include "hd44780.h"

namespace panel {

using VisibleRow = std::array<std::optional<std::uint8_t>, kVisibleColumns>;

VisibleRow ShownRow(const Controller& controller, int row);

// The same row as text: each cell's A00 glyph in UTF-8, a blank where the cell is dark.
std::string ShownText(const Controller& controller, int row);

}  // namespace panel
