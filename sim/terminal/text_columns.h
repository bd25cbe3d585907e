// UTF-8 text as a terminal lays it out: the columns each character takes, so that a line of
// the drawing is cut where it fits and never wraps.
#pragma once

#include <string>
#include <vector>

namespace sim {

// One character of UTF-8 text, and the terminal columns it takes (0 for a combining mark).
struct Character {
  std::string bytes;
  int columns;
};

std::vector<Character> Characters(const std::string& text);

int Columns(const std::string& text);

// A glyph for a cell one column wide: a glyph wider than that (the ROM's kanji take two
// columns, its superscript -1 is two characters) is cut to the characters that fit, or shown
// as '?' when none does.
std::string OneColumn(const std::string& glyph);

// As many of the text's words as fit in `width` columns.
std::string WholeWords(const std::string& text, int width);

}  // namespace sim
