#include "svg_panel.h"

namespace sim::svg {
namespace {

// Sizes in tenths of a millimetre, close to a common 2x20 module.
constexpr double kDotWidth = 4.8;
constexpr double kDotHeight = 5.8;
constexpr double kDotPitchX = 6.0;
constexpr double kDotPitchY = 7.0;
constexpr int kDotsAcross = panel::kGlyphColumns;
constexpr int kDotsDown = panel::kGlyphRows;  // the 8th row is where the underline cursor shows
constexpr double kCellPitchX = 36.0;
constexpr double kCellPitchY = 62.0;
constexpr double kCellWidth = (kDotsAcross - 1) * kDotPitchX + kDotWidth;
constexpr double kCellHeight = (kDotsDown - 1) * kDotPitchY + kDotHeight;
constexpr double kRowWidth = (panel::kVisibleColumns - 1) * kCellPitchX + kCellWidth;

constexpr double kGlassMarginX = 28.0;
constexpr double kGlassMarginY = 34.0;
constexpr double kGlassWidth = 2 * kGlassMarginX + kRowWidth;
constexpr double kGlassHeight =
    2 * kGlassMarginY + (panel::kVisibleRows - 1) * kCellPitchY + kCellHeight;
constexpr double kBezel = 34.0;
constexpr double kBoardMarginX = 60.0;
constexpr double kBoardMarginTop = 80.0;  // room for the row of 16 connector pads
constexpr double kBoardMarginBottom = 40.0;
constexpr double kPadPitch = 25.4;  // 0.1 inch header

constexpr double kGlassX = kBoardMarginX + kBezel;
constexpr double kGlassY = kBoardMarginTop + kBezel;
constexpr double kBoardWidth = 2 * (kBoardMarginX + kBezel) + kGlassWidth;
constexpr double kBoardHeight = kBoardMarginTop + kBoardMarginBottom + 2 * kBezel + kGlassHeight;
constexpr double kFirstCellX = kGlassX + kGlassMarginX;
constexpr double kFirstCellY = kGlassY + kGlassMarginY;

// The colours, all opaque and plain: renderers such as ImageMagick's own paint gradients,
// patterns and translucent fills black, so the backlight is one colour and the unlit dots a
// tint of it, a real module's dots being a little darker than the glass around them.
constexpr const char* kGlassColour = "#b3d43e";
constexpr const char* kUnlitColour = "#a5c339";

}  // namespace

double CellX(int column) { return kFirstCellX + column * kCellPitchX; }
double CellY(int row) { return kFirstCellY + row * kCellPitchY; }

std::string DotRects(const panel::Glyph& lit) {
  std::string out;
  for (int y = 0; y < kDotsDown; ++y) {
    for (int x = 0; x < kDotsAcross; ++x) {
      if ((lit[static_cast<std::size_t>(y)] >> (kDotsAcross - 1 - x) & 1) == 0) continue;
      out += Format(R"svg(<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/>)svg", x * kDotPitchX,
                    y * kDotPitchY, kDotWidth, kDotHeight);
    }
  }
  return out;
}

std::string Header(std::string_view title) {
  // No stroke is said once for every shape: ImageMagick's own renderer would otherwise outline
  // each one, every dot among them, in black.
  return Format(R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %.1f %.1f" width="%.0f" height="%.0f" )svg"
                R"svg(stroke="none">
)svg",
                kBoardWidth, kBoardHeight, kBoardWidth, kBoardHeight) +
         "<title>" + std::string(title) + "</title>\n";
}

std::string Definitions(std::string_view more) {
  constexpr panel::Glyph kEveryDot = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
  return R"svg(<defs>
<g id="dots">)svg" +
         DotRects(kEveryDot) + "</g>\n" + std::string(more) + "</defs>\n";
}

std::string Board() {
  std::string out =
      Format(R"svg(<rect class="board" width="%.1f" height="%.1f" rx="14" fill="#1f6b3a"/>
)svg",
             kBoardWidth, kBoardHeight);
  for (double x : {24.0, kBoardWidth - 24.0}) {
    for (double y : {24.0, kBoardHeight - 24.0})
      out += Format(R"svg(<circle cx="%.1f" cy="%.1f" r="13" fill="#d9c27a"/>)svg"
                    R"svg(<circle cx="%.1f" cy="%.1f" r="7" fill="#0b1f12"/>
)svg",
                    x, y, x, y);
  }
  // Pin 1's pad is square, as boards mark it; no printed label, so that no font is needed.
  for (int pin = 1; pin <= 16; ++pin) {
    double x = kBoardMarginX + 40 + (pin - 1) * kPadPitch;
    if (pin == 1)
      out += Format(R"svg(<rect class="pad" x="%.1f" y="32" width="16" height="16" )svg"
                    R"svg(fill="#d9c27a"/>)svg",
                    x - 8);
    else
      out += Format(R"svg(<circle class="pad" cx="%.1f" cy="40" r="8" fill="#d9c27a"/>)svg", x);
    out += Format(R"svg(<circle cx="%.1f" cy="40" r="3.5" fill="#0b1f12"/>
)svg",
                  x);
  }
  return out;
}

std::string Glass() {
  std::string out = Format(
      R"svg(<rect class="bezel" x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#141414"/>
<rect class="glass" x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>
<g class="unlit" fill="%s">
)svg",
      kGlassX - kBezel, kGlassY - kBezel, kGlassWidth + 2 * kBezel, kGlassHeight + 2 * kBezel,
      kGlassX, kGlassY, kGlassWidth, kGlassHeight, kGlassColour, kUnlitColour);
  // Every dot stays faintly visible, lit or not, as on a real module.
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    for (int column = 0; column < panel::kVisibleColumns; ++column)
      out += Format(R"svg(<use href="#dots" x="%.1f" y="%.1f"/>)svg", CellX(column), CellY(row));
    out += "\n";
  }
  return out + "</g>\n";
}

}  // namespace sim::svg
