#include "char_rom.h"

#include <array>

namespace panel {
namespace {

constexpr std::string_view kCgramPlaceholder = "\u2591";
constexpr std::string_view kBlank = " ";

// 0xE0-0xFF, in code order.
constexpr std::array<std::string_view, 32> kGreekAndSymbols = {
    "\u03B1",       "\u00E4", "\u03B2", "\u03B5", "\u03BC", "\u03C3", "\u03C1",  "g", "\u221A",
    "\u207B\u00B9", "j",      "\u02E3", "\u00A2", "\u00A3", "\u00F1", "\u00F6",  "p", "q",
    "\u03B8",       "\u221E", "\u03A9", "\u00FC", "\u03A3", "\u03C0", "x\u0304", "y", "\u5343",
    "\u4E07",       "\u5186", "\u00F7", " ",      "\u2588",
};

// One UTF-8 string per code, built once: views ask for glyphs cell by cell.
struct Table {
  std::array<std::array<char, 8>, 256> utf8{};
  std::array<std::uint8_t, 256> length{};

  constexpr void Set(int code, std::string_view text) {
    auto at = static_cast<std::size_t>(code);
    for (std::size_t i = 0; i < text.size(); ++i)
      utf8[at][i] = text[i];
    length[at] = static_cast<std::uint8_t>(text.size());
  }

  // U+FF61 + n as three UTF-8 bytes (n < 63 keeps it in U+FF61-U+FF9F).
  constexpr void SetHalfWidthKatakana(int code, int n) {
    int point = 0xFF61 + n;
    char bytes[3] = {static_cast<char>(0xE0 | (point >> 12)),
                     static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (point & 0x3F))};
    Set(code, std::string_view(bytes, 3));
  }
};

constexpr Table BuildTable() {
  Table table;
  for (int code = 0; code < 256; ++code) {
    if (code < 0x10) {
      table.Set(code, kCgramPlaceholder);
    } else if (code < 0x20 || (code >= 0x80 && code <= 0xA0)) {
      table.Set(code, kBlank);
    } else if (code < 0x7E) {
      char ascii[1] = {static_cast<char>(code)};
      table.Set(code, std::string_view(ascii, 1));
    } else if (code < 0x80) {
      // 0x7E and 0x7F follow below
    } else if (code < 0xE0) {
      table.SetHalfWidthKatakana(code, code - 0xA1);
    } else {
      table.Set(code, kGreekAndSymbols[static_cast<std::size_t>(code - 0xE0)]);
    }
  }
  table.Set(0x5C, "\u00A5");  // yen sign where ASCII has the backslash
  table.Set(0x7E, "\u2192");
  table.Set(0x7F, "\u2190");
  return table;
}

constexpr Table kTable = BuildTable();

}  // namespace

std::string_view A00Glyph(std::uint8_t code) {
  return std::string_view(kTable.utf8[code].data(), kTable.length[code]);
}

}  // namespace panel
