// The dots a cell lights at the picture's moment, and --dots's plain text of them. A cursor
// drawn over the glyph instead of with it hides a descender; a blinking cell drawn in the wrong
// phase, or a row of dots out of place, shows another panel than the controller's.
#include "dots_text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panel_picture.h"
#include "run_program.h"

namespace {

using panel::Glyph;
using sim::CellPosition;
using sim::LitDots;
using sim::PanelPicture;

constexpr Glyph kH = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
constexpr Glyph kG = {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01};  // a descender on row 8
constexpr Glyph kDark = {};
constexpr Glyph kLit = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};

TEST(LitDots, AreTheGlyphsWithTheCursorRowAndTheBlinkingCellAtThePicturesMoment) {
  struct Case {
    const char* what;
    bool displayOn;
    std::optional<CellPosition> cursor;
    std::optional<CellPosition> blink;
    bool blinkPhaseLit;
    Glyph expected;  // of the cell at row 2, column 5, which shows the g
  };
  constexpr CellPosition kHere{1, 4};
  constexpr CellPosition kElsewhere{0, 4};
  Glyph gWithCursor = kG;
  gWithCursor[7] = 0x1F;
  const std::vector<Case> cases = {
      {"the glyph alone", true, {}, {}, true, kG},
      {"the cursor under it, with its descender", true, kHere, {}, false, gWithCursor},
      {"the cursor in another cell", true, kElsewhere, {}, true, kG},
      {"blinking, in the lit phase", true, {}, kHere, true, kLit},
      {"blinking, in the dark phase", true, {}, kHere, false, kG},
      {"cursor and blink, lit phase", true, kHere, kHere, true, kLit},
      {"cursor and blink, dark phase", true, kHere, kHere, false, gWithCursor},
      {"the display off", false, kHere, kHere, true, kDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelPicture picture;
    picture.displayOn = c.displayOn;
    picture.dots[1][4] = kG;
    picture.cursor = c.cursor;
    picture.blink = c.blink;
    picture.blinkPhaseLit = c.blinkPhaseLit;
    EXPECT_EQ(LitDots(picture, kHere), c.expected);
  }
}

// One line of --dots: a dot row of the 20 cells, apart by one space; dark but where given.
std::string DotLine(const std::map<int, std::string>& lit) {
  std::string line;
  for (int column = 0; column < sim::kPictureColumns; ++column) {
    if (column > 0) line += ' ';
    line += lit.contains(column) ? lit.at(column) : ".....";
  }
  return line;
}

TEST(DotsText, PrintsEachRowOfCellsAsItsEightDotRowsWithAnEmptyLineBetween) {
  PanelPicture picture;
  picture.displayOn = true;
  picture.dots[0][0] = kH;
  picture.dots[1][19] = kG;
  picture.cursor = CellPosition{0, 1};
  std::string text = sim::DotsText(picture);
  std::vector<std::string> lines = testsupport::Lines(text);
  ASSERT_EQ(lines.size(), 17u) << text;
  const std::vector<std::string> h = {"#...#", "#...#", "#...#", "#####",
                                      "#...#", "#...#", "#...#", "....."};
  const std::vector<std::string> g = {".....", ".....", ".####", "#...#",
                                      "#...#", "#...#", ".####", "....#"};
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE("dot row " + std::to_string(i + 1));
    EXPECT_EQ(lines[i], DotLine({{0, h[i]}, {1, i == 7 ? "#####" : "....."}}));
    EXPECT_EQ(lines[9 + i], DotLine({{19, g[i]}}));
  }
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(text.back(), '\n');
}

TEST(DotsText, ShowsNoDotWhileTheDisplayIsOff) {
  PanelPicture picture;
  picture.dots[0][0] = kH;
  for (const std::string& line : testsupport::Lines(sim::DotsText(picture)))
    EXPECT_EQ(line.find('#'), std::string::npos) << line;
}

}  // namespace
