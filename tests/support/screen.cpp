#include "screen.h"

namespace testsupport {
namespace {

std::string PanelRow(const std::string& text) {
  return "|" + text + std::string(text.size() < 20 ? 20 - text.size() : 0, ' ') + "|\n";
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
