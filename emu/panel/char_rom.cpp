#include "char_rom.h"

#include <algorithm>
#include <utility>

#include "rom_dots.h"
#include "utf8.h"

namespace panel {
namespace {

constexpr std::pair<Rom, std::string_view> kRomNames[] = {{Rom::kA00, "a00"}, {Rom::kA02, "a02"}};

constexpr char32_t kCgramPlaceholder = U'\u2591';
constexpr char32_t kBlank = U' ';

// A00's 0xE0-0xFF, in code order.
constexpr std::array<std::u32string_view, 32> kA00GreekAndSymbols = {
    U"\u03B1",  U"\u00E4", U"\u03B2", U"\u03B5",       U"\u03BC", U"\u03C3",
    U"\u03C1",  U"g",      U"\u221A", U"\u207B\u00B9", U"j",      U"\u02E3",
    U"\u00A2",  U"\u00A3", U"\u00F1", U"\u00F6",       U"p",      U"q",
    U"\u03B8",  U"\u221E", U"\u03A9", U"\u00FC",       U"\u03A3", U"\u03C0",
    U"x\u0304", U"y",      U"\u5343", U"\u4E07",       U"\u5186", U"\u00F7",
    U" ",       U"\u2588",
};

// A02's 0x10-0x1F: triangles, quotes, arrows, a dot, the less/greater-or-equal signs. The
// double triangles of 0x14 and 0x15 show as double arrows, which take one terminal column.
constexpr std::array<char32_t, 16> kA02Symbols = {
    U'\u25BA', U'\u25C4', U'\u201C', U'\u201D', U'\u21D1', U'\u21D3', U'\u25CF', U'\u21B5',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u2264', U'\u2265', U'\u25B2', U'\u25BC',
};

// A02's 0x80-0x9F: Cyrillic capitals, Greek, notes, a bell, a heart.
constexpr std::array<char32_t, 32> kA02CyrillicAndGreek = {
    U'\u0411', U'\u0414', U'\u0416', U'\u0417', U'\u0418', U'\u0419', U'\u041B', U'\u041F',
    U'\u0423', U'\u0426', U'\u0427', U'\u0428', U'\u0429', U'\u042A', U'\u042B', U'\u042D',
    U'\u03B1', U'\u266A', U'\u0413', U'\u03C0', U'\u03A3', U'\u03C3', U'\u266C', U'\u03C4',
    U'\u237E', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u2665', U'\u03B5', U'\u2229',
};

// A02's 0xA0-0xFF follow Latin-1 but for these.
constexpr std::pair<std::uint8_t, char32_t> kA02NotLatin1[] = {
    {0xA0, U'\u2016'},  // two bars
    {0xA8, U'\u0192'},  // f with hook, where Latin-1 has the diaeresis
    {0xAC, U'\u042E'},  // Cyrillic Yu, where Latin-1 has the not sign
    {0xAD, U'\u042F'},  // Cyrillic Ya, where Latin-1 has the soft hyphen
    {0xAF, U'\u2018'},  // a left single quote, where Latin-1 has the macron
    {0xB4, U'\u20A7'},  // the peseta sign, where Latin-1 has the acute accent
    {0xB8, U'\u03C9'},  // omega, where Latin-1 has the cedilla
    {0xD8, U'\u0424'},  // Cyrillic Ef, where Latin-1 has O with stroke
};

// Characters that have no look-alike of their own in a ROM but are shown by one of its codes:
// the same letter under another code point, or a glyph that serves for it.
struct Alias {
  char32_t character;
  std::uint8_t code;
};
constexpr Alias kA00Aliases[] = {
    {U'\u00B0', 0xDF},  // degree sign: the semi-voiced mark, a small circle up high
    {U'\u00B5', 0xE4},  // micro sign: mu
    {U'\u2126', 0xF4},  // ohm sign: Omega
    {U'\u00B7', 0xA5},  // middle dot: the katakana middle dot
};
constexpr Alias kA02Aliases[] = {
    {U'\u03BC', 0xB5},                         // Greek mu: the micro sign
    {U'\u2126', 0x9A},                         // ohm sign: Omega
    {U'\u25B6', 0x10},                         // the triangles of the same shape
    {U'\u25C0', 0x11}, {U'\u23EB', 0x14},      // the double triangles that 0x14 and 0x15 are
    {U'\u23EC', 0x15}, {U'\U0001F514', 0x98},  // bell
};

constexpr std::size_t kMaxText = 8;  // the longest look-alike: two characters of 3 bytes

// One UTF-8 string per code, built once: views ask for text cell by cell.
struct TextTable {
  std::array<std::array<char, kMaxText>, 256> utf8{};
  std::array<std::uint8_t, 256> length{};

  constexpr void Set(int code, std::u32string_view text) {
    auto at = static_cast<std::size_t>(code);
    length[at] = 0;
    for (char32_t c : text)
      Append(at, c);
  }

  constexpr void Append(std::size_t at, char32_t c) {
    std::array<char, 4> bytes{};
    std::size_t count = EncodeUtf8(c, bytes);
    for (std::size_t i = 0; i < count; ++i)
      utf8[at][length[at]++] = bytes[i];
  }

  constexpr std::string_view Text(std::uint8_t code) const {
    return std::string_view(utf8[code].data(), length[code]);
  }
};

constexpr void SetOne(TextTable& table, int code, char32_t c) {
  table.Set(code, std::u32string_view(&c, 1));
}

constexpr TextTable BuildA00() {
  TextTable table;
  for (int code = 0; code < 256; ++code) {
    if (code < kCgramCodes) {
      SetOne(table, code, kCgramPlaceholder);
    } else if (code < 0x20 || (code >= 0x80 && code <= 0xA0)) {
      SetOne(table, code, kBlank);
    } else if (code < 0x80) {
      SetOne(table, code, static_cast<char32_t>(code));
    } else if (code < 0xE0) {
      // JIS X 0201's half-width katakana and punctuation, from U+FF61 on.
      SetOne(table, code, static_cast<char32_t>(0xFF61 + code - 0xA1));
    } else {
      table.Set(code, kA00GreekAndSymbols[static_cast<std::size_t>(code - 0xE0)]);
    }
  }
  SetOne(table, 0x5C, U'\u00A5');  // the yen sign where ASCII has the backslash
  SetOne(table, 0x7E, U'\u2192');
  SetOne(table, 0x7F, U'\u2190');
  return table;
}

constexpr TextTable BuildA02() {
  TextTable table;
  for (int code = 0; code < 256; ++code) {
    if (code < kCgramCodes) {
      SetOne(table, code, kCgramPlaceholder);
    } else if (code < 0x20) {
      SetOne(table, code, kA02Symbols[static_cast<std::size_t>(code - 0x10)]);
    } else if (code >= 0x80 && code < 0xA0) {
      SetOne(table, code, kA02CyrillicAndGreek[static_cast<std::size_t>(code - 0x80)]);
    } else {
      SetOne(table, code, static_cast<char32_t>(code));  // ASCII, then Latin-1
    }
  }
  SetOne(table, 0x7F, U'\u2302');  // a house
  for (const auto& [code, c] : kA02NotLatin1)
    SetOne(table, code, c);
  return table;
}

constexpr TextTable kA00Text = BuildA00();
constexpr TextTable kA02Text = BuildA02();

// Character to code, sorted by character, for a binary search.
struct CodeIndex {
  std::array<Alias, 256 + 8> entries{};
  std::size_t size = 0;

  constexpr std::optional<std::uint8_t> Find(char32_t character) const {
    const Alias* end = entries.data() + size;
    const Alias* at =
        std::lower_bound(entries.data(), end, character,
                         [](const Alias& entry, char32_t c) { return entry.character < c; });
    if (at == end || at->character != character) return std::nullopt;
    return at->code;
  }
};

// Every code whose look-alike is one character, but the CGRAM codes and the blank ones (a
// space is 0x20), and then the aliases. Where codes share a look-alike (A00's g, j, p, q and
// y with descenders beside the ASCII ones), the lowest code stands for it.
template <std::size_t kAliases>
constexpr CodeIndex BuildIndex(const TextTable& table, const Alias (&aliases)[kAliases]) {
  CodeIndex index;
  for (int code = kCgramCodes; code < 256; ++code) {
    auto c = OnlyCharacter(table.Text(static_cast<std::uint8_t>(code)));
    if (!c || (*c == kBlank && code != 0x20)) continue;
    if (std::any_of(index.entries.data(), index.entries.data() + index.size,
                    [&](const Alias& entry) { return entry.character == *c; })) {
      continue;
    }
    index.entries[index.size++] = {*c, static_cast<std::uint8_t>(code)};
  }
  for (const Alias& alias : aliases)
    index.entries[index.size++] = alias;
  std::sort(index.entries.data(), index.entries.data() + index.size,
            [](const Alias& a, const Alias& b) { return a.character < b.character; });
  return index;
}

constexpr bool EachCharacterOnce(const CodeIndex& index) {
  for (std::size_t i = 1; i < index.size; ++i) {
    if (index.entries[i - 1].character == index.entries[i].character) return false;
  }
  return true;
}

constexpr CodeIndex kA00Codes = BuildIndex(kA00Text, kA00Aliases);
constexpr CodeIndex kA02Codes = BuildIndex(kA02Text, kA02Aliases);
static_assert(EachCharacterOnce(kA00Codes) && EachCharacterOnce(kA02Codes),
              "an alias for a character that has a look-alike of its own");

}  // namespace

std::string_view RomName(Rom rom) {
  for (const auto& [named, name] : kRomNames)
    if (named == rom) return name;
  return kRomNames[0].second;  // unreachable: the table names every ROM
}

std::optional<Rom> RomNamed(std::string_view name) {
  for (const auto& [rom, named] : kRomNames)
    if (named == name) return rom;
  return std::nullopt;
}

Glyph RomGlyph(Rom rom, std::uint8_t code) {
  if (code < kCgramCodes) return Glyph{};
  return rom == Rom::kA02 ? rom_dots::kA02[code] : rom_dots::kA00[code];
}

std::string_view RomText(Rom rom, std::uint8_t code) {
  return rom == Rom::kA02 ? kA02Text.Text(code) : kA00Text.Text(code);
}

std::optional<std::uint8_t> RomCode(Rom rom, char32_t character) {
  return rom == Rom::kA02 ? kA02Codes.Find(character) : kA00Codes.Find(character);
}

}  // namespace panel
