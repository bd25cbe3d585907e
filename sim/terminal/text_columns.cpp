/*
 * Decodes UTF-8 into characters with their column widths. The sum of a text's columns and both
 * ways of cutting it rest on that one split, so they agree on what fits.
 */
#include "text_columns.h"

namespace sim {
namespace {

// The characters that terminals show two columns wide: the East Asian wide and fullwidth ones.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

bool IsCombining(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

}  // namespace

std::vector<Character> Characters(const std::string& text) {
  std::vector<Character> characters;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead's payload bits: for E6 97 A5, 0xE6 & 0x0F is 6, and the two
    // continuation bytes make it 0x65E5, two columns wide.
    char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    // A sequence cut off by the end of the text is decoded from the bytes there are.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    characters.push_back({text.substr(i, length), IsCombining(c) ? 0 : IsWide(c) ? 2 : 1});
    i += length;
  }
  return characters;
}

int Columns(const std::string& text) {
  int columns = 0;
  for (const Character& c : Characters(text))
    columns += c.columns;
  return columns;
}

std::string OneColumn(const std::string& glyph) {
  std::string kept;
  int columns = 0;
  for (const Character& c : Characters(glyph)) {
    // Combining marks add 0, so those after a one-column character are still kept.
    if (columns + c.columns > 1) break;
    columns += c.columns;
    kept += c.bytes;
  }
  // Still 0 for an empty glyph, or when the first character is wide.
  return columns == 1 ? kept : "?";
}

std::string WholeWords(const std::string& text, int width) {
  std::string kept;
  for (std::size_t start = 0; start < text.size();) {
    // From start + 1, since `start` is on the space before the word after the first pass: finding
    // it again would give an empty word and loop forever.
    std::size_t end = text.find(' ', start + 1);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);  // with the space before it
    // "ab cd ef" in 5 columns: 2, then 5, then 8, so "ab cd" is kept.
    if (Columns(kept + word) > width) break;
    kept += word;
    start = end;
  }
  return kept;
}

}  // namespace sim
