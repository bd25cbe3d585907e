#include "screen.h"

namespace testsupport {
namespace {

constexpr size_t kCells = 20;

// The characters of a text in UTF-8: its bytes but those that continue a character.
size_t Characters(const std::string& text) {
  size_t characters = 0;
  for (char byte : text)
    characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return characters;
}

std::string PanelRow(const std::string& text) {
  size_t shown = Characters(text);
  return "|" + text + std::string(shown < kCells ? kCells - shown : 0, ' ') + "|\n";
}

// Where the line that ends just before `end` starts (`end` follows a line feed).
size_t StartOfLineBefore(const std::string& text, size_t end) {
  if (end < 2) return 0;
  size_t feed = text.rfind('\n', end - 2);
  return feed == std::string::npos ? 0 : feed + 1;
}

}  // namespace

std::string Screen(const std::string& top, const std::string& bottom) {
  return PanelRow(top) + PanelRow(bottom);
}

ScreenOutput SplitScreen(const std::string& out) {
  size_t start = StartOfLineBefore(out, StartOfLineBefore(out, out.size()));
  return {out.substr(0, start), out.substr(start)};
}

}  // namespace testsupport
