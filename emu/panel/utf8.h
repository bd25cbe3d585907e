// UTF-8, one character at a time: for the look-alikes of the character generator, the
// drawings made of other characters, and whoever holds text against them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// The bytes that write `point` (at most U+10FFFF), in `out`; how many, 1 to 4.
constexpr std::size_t EncodeUtf8(char32_t point, std::array<char, 4>& out) {
  auto value = static_cast<std::uint32_t>(point);
  auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
  if (value < 0x80) {
    out[0] = byte(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = byte(0xC0 | (value >> 6));
    out[1] = byte(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = byte(0xE0 | (value >> 12));
    out[1] = byte(0x80 | ((value >> 6) & 0x3F));
    out[2] = byte(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (value >> 18));
  out[1] = byte(0x80 | ((value >> 12) & 0x3F));
  out[2] = byte(0x80 | ((value >> 6) & 0x3F));
  out[3] = byte(0x80 | (value & 0x3F));
  return 4;
}

// The character `text` is, when it is exactly one.
constexpr std::optional<char32_t> OnlyCharacter(std::string_view text) {
  auto first = FirstCharacter(text);
  if (!first || first->size != text.size()) return std::nullopt;
  return first->point;
}

}  // namespace panel
