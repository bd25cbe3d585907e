#include "feed_utf8.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "utf8.h"

namespace panelemu {
namespace {

constexpr std::size_t kMostCharactersTold = 8;

// Text gathered into a caller's buffer, cut where it ends.
class Text {
 public:
  Text(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }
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

// One character of the line, in the message: "°" as "ﾂｰ" (for "°" write 0xDF, the ROM's "ﾟ").
// Where the code's own character is another one that looks like it (A00's 0xDF is the
// semi-voiced mark), the message names it, as the text views show that code by it.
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
    std::string_view shown = panel::RomText(rom, *code);
    if (shown != bytes) {
      text.Add(", the ROM's \"");
      text.Add(shown);
      text.Add("\"");
    }
    text.Add(")");
  } else {
    text.Add("\" (the ROM has no \"");
    text.Add(bytes);
    text.Add("\")");
  }
}

}  // namespace

bool DescribeUtf8Line(std::string_view line, unsigned long number, panel::Rom rom, char* out,
                      std::size_t size) {
  std::string_view told[kMostCharactersTold];
  std::size_t count = 0;
  bool more = false;
  Text text(out, size);
  for (std::size_t i = 0; i < line.size();) {
    std::optional<panel::Utf8Character> found = panel::FirstCharacter(line.substr(i));
    if (!found || found->size == 1) {
      ++i;
      continue;
    }
    std::string_view bytes = line.substr(i, found->size);
    i += found->size;
    bool again = false;
    for (std::size_t k = 0; k < count; ++k)
      again = again || told[k] == bytes;
    if (again) continue;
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
    Tell(text, bytes, found->point, rom);
  }
  if (count == 0) return false;
  if (more) text.Add(", and more");
  return true;
}

}  // namespace panelemu
