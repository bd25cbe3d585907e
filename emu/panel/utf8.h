// UTF-8, one character at a time: for the look-alikes of the character generator and for
// whoever holds text against them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace panel {

struct Utf8Character {
  char32_t point;
  std::size_t size;  // the bytes it takes, 1 to 4
};

// The character at the front of `text`, when the text starts with a whole, well-formed UTF-8
// sequence (no overlong form, no surrogate, nothing above U+10FFFF).
constexpr std::optional<Utf8Character> FirstCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (size == 0 || lead > 0xF4 || text.size() < size) return std::nullopt;
  char32_t point = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[size] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
    return std::nullopt;
  }
  return Utf8Character{point, size};
}

// The character `text` is, when it is exactly one.
constexpr std::optional<char32_t> OnlyCharacter(std::string_view text) {
  auto first = FirstCharacter(text);
  if (!first || first->size != text.size()) return std::nullopt;
  return first->point;
}

}  // namespace panel
