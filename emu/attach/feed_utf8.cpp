/*
 * Finds the multi-byte UTF-8 characters in a feed line and words a message on how the panel's ROM
 * shows their bytes. DescribeUtf8Line walks the line with MultiByteCharacterAt and hands each
 * distinct character to Tell, which appends through Text to the caller's buffer. ASCII and
 * malformed bytes are stepped over and add nothing to the message.
 */
#include "feed_utf8.h"

#include <cstdio>
#include <cstring>

namespace panelemu {
namespace {

constexpr std::size_t kMostCharactersTold = 8;

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Text gathered into a caller's buffer, cut where it ends.
class Text {
 public:
  // The size must be at least 1: the terminator is written at once, and with 0 the room computed
  // in Add would wrap around.
  Text(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }
  // The cut counts bytes, so a full buffer can end inside a multi-byte character; it stays
  // terminated.
  void Add(std::string_view text) {
    std::size_t room = size_ - 1 - used_;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(out_ + used_, text.data(), n);
    used_ += n;
    out_[used_] = '\0';
  }

 private:
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// One character of the line, in the message: "°" as "ﾂｰ" (for "°" write 0xDF).
void Tell(Text& text, std::string_view bytes, char32_t character, panel::Rom rom) {
  text.Add("\"");
  text.Add(bytes);
  text.Add("\" as \"");
  for (char byte : bytes)
    text.Add(panel::RomText(rom, static_cast<std::uint8_t>(byte)));
  if (std::optional<std::uint8_t> code = panel::RomCode(rom, character)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", *code);
    text.Add("\" (for \"");
    text.Add(bytes);
    text.Add("\" write ");
    text.Add(hex);
    text.Add(")");
  } else {
    text.Add("\" (the ROM has no \"");
    text.Add(bytes);
    text.Add("\")");
  }
}

}  // namespace

std::optional<Utf8Character> MultiByteCharacterAt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms, and 0x80-0xBF only continue a character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // U+D800-U+DFFF are surrogates, never characters
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return std::nullopt;
  }
  // Must come before text[1] is read; a character cut off by the end of the text counts as none.
  if (text.size() < length) return std::nullopt;
  auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return std::nullopt;
  // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For 0xC2 0xB0
  // that is 2, then (2 << 6) | 0x30 = 0xB0, the degree sign.
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!Continuation(byte)) return std::nullopt;
    character = (character << 6) | (byte & 0x3F);
  }
  return Utf8Character{character, length};
}

bool DescribeUtf8Line(std::string_view line, unsigned long number, panel::Rom rom, char* out,
                      std::size_t size) {
  std::string_view told[kMostCharactersTold];
  std::size_t count = 0;
  bool more = false;
  Text text(out, size);
  for (std::size_t i = 0; i < line.size();) {
    std::optional<Utf8Character> found = MultiByteCharacterAt(line.substr(i));
    if (!found) {
      ++i;
      continue;
    }
    std::string_view bytes = line.substr(i, found->length);
    i += found->length;
    bool again = false;
    for (std::size_t k = 0; k < count; ++k)
      again = again || told[k] == bytes;
    if (again) continue;
    // Repeats were skipped above, so only a ninth distinct character brings on "and more".
    if (count == kMostCharactersTold) {
      more = true;
      break;
    }
    if (count == 0) {
      char head[160];
      std::snprintf(head, sizeof head,
                    "lcdtext-sim: feed line %lu holds UTF-8, which the panel (ROM %s) shows "
                    "byte by byte: ",
                    number, rom == panel::Rom::kA02 ? "A02" : "A00");
      text.Add(head);
    } else {
      text.Add(", ");
    }
    told[count++] = bytes;
    Tell(text, bytes, found->character, rom);
  }
  // Without such a character the buffer holds the empty string.
  if (count == 0) return false;
  if (more) text.Add(", and more");
  return true;
}

}  // namespace panelemu
