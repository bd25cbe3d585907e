// What the module shows: the character code in each visible cell, or nothing where the cell
// is dark (display off, or the second row in one-line mode), and the dots or text a code
// shows. The glass at a moment (glass.h) is made from these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "char_rom.h"
#include "geometry.h"
#include "hd44780.h"

namespace panel {

using VisibleRow = std::array<std::optional<std::uint8_t>, kVisibleColumns>;

VisibleRow ShownRow(const Controller& controller, int row);

// The dots a code shows: for 0x00-0x0F the CGRAM character (code & 7) as it is now, for the
// others the ROM's glyph. Without the cursor, which the views add on the 8th row.
Glyph CellGlyph(const Controller& controller, Rom rom, std::uint8_t code);

// The same row as text: each cell's look-alike in UTF-8, a blank where the cell is dark.
std::string ShownText(const Controller& controller, int row, Rom rom = Rom::kA00);

}  // namespace panel
