// The character generator: the dots each character code shows, in the ROM A00 (the common
// Japanese standard ROM) or A02 (the European one), and a Unicode look-alike for each code,
// for views that draw text rather than dots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace panel {

enum class Rom { kA00, kA02 };  // A00 is the default: the ROM most modules carry

// A ROM's name as lcdtext-sim's --rom and its library's environment spell it: "a00" or "a02".
std::string_view RomName(Rom rom);
// The ROM that a name names, spelled exactly as RomName spells it; nothing for any other name.
std::optional<Rom> RomNamed(std::string_view name);

inline constexpr int kGlyphRows = 8;  // the 5x8 font: the 8th row is the cursor's
inline constexpr int kGlyphColumns = 5;
inline constexpr std::uint8_t kCgramCodes = 0x10;  // 0x00-0x0F show the 8 CGRAM characters, twice

// One character cell as the generator draws it: 8 dot rows, top first; in each row bit 4 is
// the leftmost of the 5 dots and bit 0 the rightmost (as CGRAM bytes hold them). Glyphs with
// descenders show their first 8 rows, as in the 5x8 font of two-line mode.
using Glyph = std::array<std::uint8_t, kGlyphRows>;

// The ROM's dots for a code; codes 0x00-0x0F are all dark here (they show CGRAM).
Glyph RomGlyph(Rom rom, std::uint8_t code);

// What a code looks like, in UTF-8; the CGRAM codes show as a light shade (U+2591) and codes
// with no glyph as a space.
std::string_view RomText(Rom rom, std::uint8_t code);

// The code that shows a character in the ROM, if any: the code whose look-alike it is, or
// one whose glyph serves for it (A00 has no degree sign; its 0xDF, a small circle, is used).
std::optional<std::uint8_t> RomCode(Rom rom, char32_t character);

// What a code looks like in ROM A00, in UTF-8: its look-alike, as RomText gives it, not its dots.
inline std::string_view A00Glyph(std::uint8_t code) { return RomText(Rom::kA00, code); }

}  // namespace panel
