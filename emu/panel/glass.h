// What the glass of the 2x20 module shows at one moment, in the form the pictures of the
// panel (live terminal view, SVG) draw from. Filled from the controller by the launcher, so
// that a drawing never reads the model's internals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "char_rom.h"

namespace sim {

inline constexpr int kPictureRows = 2;
inline constexpr int kPictureColumns = 20;

struct CellPosition {
  int row = 0;     // 0 = top row
  int column = 0;  // 0 = leftmost visible column
  bool operator==(const CellPosition&) const = default;
};

struct PanelPicture {
  // Each visible cell's character as the chosen ROM shows it, in UTF-8 (" " for a blank cell).
  std::array<std::array<std::string, kPictureColumns>, kPictureRows> glyphs;
  // Each visible cell's dots as the character generator draws them (dark for a blank cell).
  std::array<std::array<panel::Glyph, kPictureColumns>, kPictureRows> dots{};
  bool displayOn = false;
  std::optional<CellPosition> cursor;  // underline cursor, when on and inside the window
  std::optional<CellPosition> blink;   // blinking cell, when on and inside the window
  bool blinkPhaseLit = false;          // the blinking cell shows all dots in this phase

  bool operator==(const PanelPicture&) const = default;
};

// The controller alternates a blinking cell with all dots on, about 0.4 s per phase.
inline constexpr std::uint64_t kBlinkPhaseMicroseconds = 409'600;
inline bool BlinkPhaseLit(std::uint64_t panelMicroseconds) {
  return (panelMicroseconds / kBlinkPhaseMicroseconds) % 2 == 0;
}

// The dots the glass lights in a cell: none while the display is off; else the character's,
// with the cursor's 8th row, and every dot in the blinking cell's lit phase.
panel::Glyph LitDots(const PanelPicture& picture, CellPosition cell);

}  // namespace sim
