// Draws the 2x20 module in a terminal, in place under the cursor, and brings the drawing up to
// date by rewriting only the cells that changed, so that the panel never flickers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel_picture.h"

namespace sim {

struct PanelStatus {
  std::uint64_t panelMicroseconds = 0;  // panel time since lcdtext started
  std::uint64_t cycles = 0;             // bytes latched so far
  std::string lastInstruction;          // in words; empty before the first
};

class TerminalPanel {
 public:
  // `width`: the terminal's columns; the status line is cut to fit, so that it never wraps.
  explicit TerminalPanel(bool color, int width = 80) : color_(color), width_(width) {}

  // The bytes that turn what is on the terminal into this picture and status: the whole
  // drawing the first time, afterwards only what differs from the last update. The terminal's
  // cursor is hidden and, between updates, rests on the line below the drawing.
  std::string Update(const PanelPicture& picture, const PanelStatus& status);

  // The bytes that hand the terminal back: attributes reset, cursor shown, below the drawing.
  static std::string Restore();

  // Lines the drawing takes, bezel and status line included, and the columns of the bezel.
  static constexpr int kLines = 5;
  static constexpr int kColumns = kPictureColumns + 4;

 private:
  enum class Style : std::uint8_t { kPlain, kGlass, kDarkGlass, kCursor, kLitCell };
  struct Cell {
    std::string text;
    Style style = Style::kPlain;
    bool operator==(const Cell&) const = default;
  };
  using Line = std::vector<Cell>;

  std::vector<Line> Frame(const PanelPicture& picture, const PanelStatus& status) const;
  Line GlassRow(const PanelPicture& picture, int row) const;
  std::string Sgr(Style style) const;
  std::string Redraw(const Line& line, std::size_t from, std::size_t to) const;

  bool color_;
  int width_;
  std::vector<Line> drawn_;  // empty until the first update
};

}  // namespace sim
