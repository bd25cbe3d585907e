// The live panel's dots form read back from a screen: each cell is three braille characters
// (U+2800 plus a bit per dot, dots 1-3 and 7 down the left column, 4-6 and 8 down the right)
// on two lines of the terminal; their sixth dot column is the gap after the cell.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The glass's five lines (a row of cells, the line between, the other row) as --dots prints
// the panel: 8 lines of '#' and '.', an empty one, 8 more. Empty if a line is not 60 braille
// characters inside its bezel and margins.
inline std::vector<std::string> DotsFromBraille(const std::vector<std::string>& glass) {
  constexpr int kBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  std::vector<std::vector<int>> braille;  // per line of the terminal, each character's bits
  for (const std::string& line : glass) {
    std::vector<int> bits;
    for (std::size_t i = 0; i < line.size();) {
      auto lead = static_cast<unsigned char>(line[i]);
      std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (length == 3 && lead == 0xE2 && (static_cast<unsigned char>(line[i + 1]) & 0xFC) == 0xA0)
        bits.push_back((static_cast<unsigned char>(line[i + 1]) & 0x03) << 6 |
                       (static_cast<unsigned char>(line[i + 2]) & 0x3F));
      i += length;
    }
    braille.push_back(bits);
  }
  if (braille.size() != 5) return {};
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (braille[i].size() != 60) return {};
  std::vector<std::string> dots;
  for (int row = 0; row < 2; ++row) {
    if (row > 0) dots.push_back("");
    for (int dotRow = 0; dotRow < 8; ++dotRow) {
      const std::vector<int>& line = braille[static_cast<std::size_t>(3 * row + dotRow / 4)];
      std::string text;
      for (int cell = 0; cell < 20; ++cell) {
        if (cell > 0) text += ' ';
        for (int dot = 0; dot < 5; ++dot) {
          int bits = line[static_cast<std::size_t>(3 * cell + dot / 2)];
          text += bits & kBit[dotRow % 4][dot % 2] ? '#' : '.';
        }
      }
      dots.push_back(text);
    }
  }
  return dots;
}

}  // namespace testsupport
