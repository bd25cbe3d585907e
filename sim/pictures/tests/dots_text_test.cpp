// --dots's plain text of the dots the glass lights. A row of dots out of place, or a cell
// drawn without the cursor the glass shows, draws another panel than the controller's.
#include "dots_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "glass.h"
#include "run_program.h"

namespace {

using panel::CellPosition;
using panel::Glass;
using panel::Glyph;

constexpr Glyph kH = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
constexpr Glyph kG = {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01};  // a descender on row 8

// One line of --dots: a dot row of the 20 cells, apart by one space; dark but where given.
std::string DotLine(const std::map<int, std::string>& lit) {
  std::string line;
  for (int column = 0; column < panel::kVisibleColumns; ++column) {
    if (column > 0) line += ' ';
    line += lit.contains(column) ? lit.at(column) : ".....";
  }
  return line;
}

TEST(DotsText, PrintsEachRowOfCellsAsItsEightDotRowsWithAnEmptyLineBetween) {
  Glass picture;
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
  Glass picture;
  picture.dots[0][0] = kH;
  for (const std::string& line : testsupport::Lines(sim::DotsText(picture)))
    EXPECT_EQ(line.find('#'), std::string::npos) << line;
}

}  // namespace
