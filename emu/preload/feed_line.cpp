#include "feed_line.h"

namespace panelemu {
namespace {

constexpr int kScreens = 9;
constexpr int kRows = 2;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal number as the C library reads one for "%d" or strtol: white space, a sign, digits.
// Its value, kept from growing past anything that could be a screen or a row; nothing when
// there are no digits. `at` moves past what was read.
std::optional<long> Number(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  while (i < text.size() && IsSpace(text[i]))
    ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits = i;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value > 1000 ? value : value * 10 + (text[i] - '0');
  if (i == digits) return std::nullopt;
  at = i;
  return negative ? -value : value;
}

}  // namespace

std::optional<StoredRow> StoredRowOf(std::string_view line) {
  std::size_t at = 0;
  std::optional<long> screen = Number(line, at);
  if (!screen || *screen < 1 || *screen > kScreens) return std::nullopt;  // a command line too
  if (at >= line.size() || line[at] != ':') return std::nullopt;          // the row is not read
  ++at;
  std::optional<long> row = Number(line, at);
  if (!row || *row < 1 || *row > kRows) return std::nullopt;
  // The text's colons are looked for from the start, whatever the numbers were.
  std::size_t first = line.find(':');
  std::size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos || second + 1 == line.size()) return std::nullopt;
  std::string_view text = line.substr(second + 1);
  if (text.back() == '\n') text.remove_suffix(1);
  return StoredRow{static_cast<int>(*screen), static_cast<int>(*row), text};
}

}  // namespace panelemu
