/*
 * Builds the picture as one string, from back to front: definitions, board, glass, then lit dots,
 * since later SVG elements paint over earlier ones. Characters are ordinary font text that the
 * "lit" mask cuts into dots. The text, the cursor and blink blocks and the dot pattern must
 * therefore share one grid, which starts at kFirstCellX and kFirstCellY and repeats at the cell
 * pitch.
 */
#include "svg_picture.h"

#include <cstdio>
#include <string_view>

namespace sim {
namespace {

// Sizes in tenths of a millimetre, close to a common 2x20 module.
constexpr double kDotWidth = 4.8;
constexpr double kDotHeight = 5.8;
constexpr double kDotPitchX = 6.0;
constexpr double kDotPitchY = 7.0;
constexpr int kDotsAcross = 5;
constexpr int kDotsDown = 8;  // the 8th row is where the underline cursor shows
constexpr double kCellPitchX = 36.0;
constexpr double kCellPitchY = 62.0;
// The last dot adds its width, not a pitch: 4 * 6.0 + 4.8 = 28.8, which leaves a gap of 7.2 before
// the next cell.
constexpr double kCellWidth = (kDotsAcross - 1) * kDotPitchX + kDotWidth;
// Likewise 7 * 7.0 + 5.8 = 54.8, again 7.2 short of the pitch.
constexpr double kCellHeight = (kDotsDown - 1) * kDotPitchY + kDotHeight;
constexpr double kRowWidth = (kPictureColumns - 1) * kCellPitchX + kCellWidth;

constexpr double kGlassMarginX = 28.0;
constexpr double kGlassMarginY = 34.0;
constexpr double kGlassWidth = 2 * kGlassMarginX + kRowWidth;
constexpr double kGlassHeight = 2 * kGlassMarginY + (kPictureRows - 1) * kCellPitchY + kCellHeight;
constexpr double kBezel = 34.0;
constexpr double kBoardMarginX = 60.0;
constexpr double kBoardMarginTop = 80.0;  // room for the row of 16 connector pads
constexpr double kBoardMarginBottom = 40.0;
constexpr double kPadPitch = 25.4;  // 0.1 inch header

constexpr double kGlassX = kBoardMarginX + kBezel;
constexpr double kGlassY = kBoardMarginTop + kBezel;
// With 20 columns the glass is 768.8 wide and the board 2 * 94.0 + 768.8 = 956.8.
constexpr double kBoardWidth = 2 * (kBoardMarginX + kBezel) + kGlassWidth;
constexpr double kBoardHeight = kBoardMarginTop + kBoardMarginBottom + 2 * kBezel + kGlassHeight;
// 94.0 + 28.0 = 122.0; the dot pattern starts here too, so a change moves the text and its mask
// together.
constexpr double kFirstCellX = kGlassX + kGlassMarginX;
constexpr double kFirstCellY = kGlassY + kGlassMarginY;

// A glyph's capitals span the seven upper dot rows; the mask cuts it to the cell's dots.
constexpr double kFontSize = 62.0;
// 6 * 7.0 + 5.8 = 47.8, the lower edge of the seventh dot row; what hangs below the baseline falls
// on the eighth.
constexpr double kBaseline = (kDotsDown - 2) * kDotPitchY + kDotHeight;

// Measures first, then writes, with one more byte for the terminator, which lands on the string's
// own. The values go through C varargs, so they must match the format, and a std::string cannot be
// passed. A formatting error gives an empty string.
template <typename... Values>
std::string Format(const char* format, Values... values) {
  int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// Enough for text between tags, but not for attribute values, as quotes pass unchanged. Going byte
// by byte keeps UTF-8 whole: the bytes of a multibyte character never equal these ASCII ones.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

double CellX(int column) { return kFirstCellX + column * kCellPitchX; }
double CellY(int row) { return kFirstCellY + row * kCellPitchY; }

// One tile is a full cell pitch, 36.0 by 62.0, so the gaps between cells hold no dots and stay
// transparent.
std::string CellDots(const char* id, const char* fill) {
  std::string out = Format(
      R"svg(<pattern id="%s" patternUnits="userSpaceOnUse" x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s">)svg",
      id, kFirstCellX, kFirstCellY, kCellPitchX, kCellPitchY, fill);
  for (int y = 0; y < kDotsDown; ++y) {
    for (int x = 0; x < kDotsAcross; ++x)
      out += Format(R"svg(<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f"/>)svg", x * kDotPitchX,
                    y * kDotPitchY, kDotWidth, kDotHeight);
  }
  return out + "</pattern>\n";
}

// The dots of one cell, repeated over the glass: faint where unlit, and as the mask that makes
// the characters, the cursor and the blinking cell out of dots.
std::string Definitions() {
  // The same dots are needed twice: black for the faint unlit ones, and white for the mask, where
  // white lets paint through and the empty space between dots hides it.
  return R"svg(<defs>
<linearGradient id="backlight" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#c8e34f"/><stop offset="1" stop-color="#9ec52e"/>
</linearGradient>
)svg" + CellDots("dots", "#000000") +
         CellDots("dots-mask", "#ffffff") +
         Format(
             R"svg(<mask id="lit" maskUnits="userSpaceOnUse" x="0" y="0" width="%.1f" height="%.1f">
<rect x="0" y="0" width="%.1f" height="%.1f" fill="url(#dots-mask)"/>
</mask>
</defs>
)svg",
             kBoardWidth, kBoardHeight, kBoardWidth, kBoardHeight);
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
  for (int pin = 1; pin <= 16; ++pin) {
    // Pad 1 is at 100.0 and pad 16 at 100.0 + 15 * 25.4 = 481.0.
    double x = kBoardMarginX + 40 + (pin - 1) * kPadPitch;
    out += Format(R"svg(<circle class="pad" cx="%.1f" cy="40" r="8" fill="#d9c27a"/>)svg"
                  R"svg(<circle cx="%.1f" cy="40" r="3.5" fill="#0b1f12"/>
)svg",
                  x, x);
  }
  return out + Format(R"svg(<text x="%.1f" y="68" font-family="sans-serif" font-size="14" )svg"
                      R"svg(fill="#e8e8e8" text-anchor="middle">1</text>
)svg",
                      kBoardMarginX + 40);
}

// The dots are laid by one rectangle per row, not over the whole glass: the pattern repeats in all
// directions, and a tile to the left of the first cell would put stray dots in the margin.
std::string Glass() {
  std::string out = Format(
      R"svg(<rect class="bezel" x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="6" fill="#141414"/>
<rect class="glass" x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#backlight)"/>
)svg",
      kGlassX - kBezel, kGlassY - kBezel, kGlassWidth + 2 * kBezel, kGlassHeight + 2 * kBezel,
      kGlassX, kGlassY, kGlassWidth, kGlassHeight);
  // Every dot stays faintly visible, lit or not, as on a real module.
  for (int row = 0; row < kPictureRows; ++row)
    out += Format(R"svg(<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="url(#dots)" )svg"
                  R"svg(fill-opacity="0.08"/>
)svg",
                  CellX(0), CellY(row), kRowWidth, kCellHeight);
  return out;
}

// Each row's 20 cells as text, one element per cell in column order, blank cells included.
std::string Row(const PanelPicture& picture, int row) {
  std::string out = Format(R"svg(<g id="row%d" class="row">
)svg",
                           row + 1);
  for (int column = 0; column < kPictureColumns; ++column) {
    // With the display off each cell becomes a space, so the document keeps its 20 elements per
    // row. The choice yields a temporary string, which the reference keeps alive.
    const std::string& glyph = picture.displayOn ? picture.glyphs[row][column] : " ";
    // x is the middle of the cell, to suit the group's text-anchor: 122.0 + 14.4 = 136.40 for
    // column 0. textLength fits the glyph to 28.8 whatever the font's own width.
    out +=
        Format(
            R"svg(<text x="%.2f" y="%.1f" textLength="%.1f" lengthAdjust="spacingAndGlyphs">)svg",
            CellX(column) + kCellWidth / 2, CellY(row) + kBaseline, kCellWidth) +
        Escaped(glyph) + "</text>\n";
  }
  return out + "</g>\n";
}

std::string CellBlock(const char* cssClass, CellPosition cell, int firstDotRow) {
  return Format(R"svg(<rect class="%s" x="%.1f" y="%.1f" width="%.1f" height="%.1f"/>
)svg",
                cssClass, CellX(cell.column), CellY(cell.row) + firstDotRow * kDotPitchY,
                kCellWidth, (kDotsDown - firstDotRow) * kDotPitchY);
}

// What the controller lights: the characters, the underline cursor on the 8th dot row, and
// the blinking cell with all dots on in its lit phase.
std::string LitDots(const PanelPicture& picture) {
  // xml:space keeps the spaces of blank cells, and the mask on the group applies to everything
  // inside it.
  std::string out = Format(
      R"svg(<g class="lit" mask="url(#lit)" fill="#1b270b" font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-weight="bold" font-size="%.1f" text-anchor="middle" xml:space="preserve">
)svg",
      kFontSize);
  for (int row = 0; row < kPictureRows; ++row)
    out += Row(picture, row);
  if (picture.displayOn && picture.cursor)
    out += CellBlock("cursor", *picture.cursor, kDotsDown - 1);
  // Same colour as the character beneath, so the block swallows it and the whole cell looks lit.
  if (picture.displayOn && picture.blink && picture.blinkPhaseLit)
    out += CellBlock("blink", *picture.blink, 0);
  return out + "</g>\n";
}

}  // namespace

std::string PanelSvg(const PanelPicture& picture) {
  // Width and height repeat the viewBox, rounded to whole numbers: 956.8 by 372.8 becomes 957 by
  // 373.
  std::string header = Format(
      R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %.1f %.1f" width="%.0f" height="%.0f">
<title>2x20 character panel, display %s</title>
)svg",
      kBoardWidth, kBoardHeight, kBoardWidth, kBoardHeight, picture.displayOn ? "on" : "off");
  return header + Definitions() + Board() + Glass() + LitDots(picture) + "</svg>\n";
}

}  // namespace sim
