// What the glass of the 2x20 module shows at one moment: each visible cell's code, or nothing
// where the cell is dark, the dots the character generator draws for it, the cursor, the
// blinking cell and the blink's phase. Every picture of the panel draws from this, so that no
// drawing reads the controller's registers or works out the window onto display RAM again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "char_rom.h"
#include "clock.h"
#include "display.h"
#include "geometry.h"
#include "hd44780.h"

namespace panel {

struct CellPosition {
  int row = 0;     // 0 = top row
  int column = 0;  // 0 = leftmost visible column
  bool operator==(const CellPosition&) const = default;
};

struct Glass {
  // The character generator that draws the codes: a view's text look-alikes come from it too.
  Rom rom = Rom::kA00;
  // Each visible cell's code; nothing where the cell is dark (display off, or the second row
  // in one-line mode).
  std::array<VisibleRow, kVisibleRows> codes{};
  // Each visible cell's dots as the character generator draws them (dark for a dark cell),
  // without the cursor and the blink, which LitDots adds.
  std::array<std::array<Glyph, kVisibleColumns>, kVisibleRows> dots{};
  bool displayOn = false;
  std::optional<CellPosition> cursor;  // underline cursor, when on and inside the window
  std::optional<CellPosition> blink;   // blinking cell, when on and inside the window
  bool blinkPhaseLit = false;          // the blinking cell shows all dots in this phase

  bool operator==(const Glass&) const = default;
};

// The glass at time t (since power-on), its cells drawn by `rom`; t decides the blink's phase.
Glass GlassAt(const Controller& controller, Rom rom, Micros t);

// The dots the glass lights in a cell: none while the display is off; else the character's,
// with the cursor's 8th row, and every dot in the blinking cell's lit phase.
Glyph LitDots(const Glass& glass, CellPosition cell);

}  // namespace panel
