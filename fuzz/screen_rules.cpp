#include "screen_rules.h"

#include <climits>

namespace fuzz {
namespace {

constexpr std::size_t kReadLimit = 1023;  // what one read of a 1024-byte buffer takes

constexpr std::uint8_t kFunctionSet = 0x38;     // 8-bit bus, two lines, 5x8 dots
constexpr std::uint8_t kDisplayControl = 0x0C;  // display on, no cursor, no blink
constexpr std::uint8_t kEntryMode = 0x06;       // count up, no display shift
constexpr std::uint8_t kClear = 0x01;
constexpr std::uint8_t kSetAddress = 0x80;
constexpr std::array<std::uint8_t, 2> kRowAddress = {0x00, 0x40};
constexpr int kLineLength = 40;  // of display RAM, for each of the two lines

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the C library's "%d" scan reads it: white space, a sign, digits. A
// value beyond int comes out as the nearest int bound.
std::optional<int> ScanDecimal(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  while (i < text.size() && IsSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
  long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 1LL << 40) magnitude = 1LL << 40;  // far past either bound: stays there
  }
  at = i;
  long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool InRange(std::optional<int> number, int low, int high) {
  return number && *number >= low && *number <= high;
}

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::vector<std::string_view> SplitIntoReads(std::string_view input) {
  std::vector<std::string_view> reads;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    end = end == std::string_view::npos ? input.size() : end + 1;
    if (end > kReadLimit) end = kReadLimit;
    reads.push_back(input.substr(0, end));
    input.remove_prefix(end);
  }
  return reads;
}

ScreenRules::ScreenRules() { ddram_.fill(' '); }

std::vector<Latch> ScreenRules::Line(std::string_view read) {
  sent_.clear();
  // Every string operation on the line ends at its first NUL byte.
  std::string_view line = read.substr(0, read.find('\0'));

  int screen = 0;  // a line that does not start with a number is a command line
  std::optional<int> number;
  std::size_t at = 0;
  if (auto first = ScanDecimal(line, at)) {
    screen = *first;
    if (at < line.size() && line[at] == ':') {
      ++at;
      number = ScanDecimal(line, at);
    }
  }

  // The panel is set up again for every line, whatever the line holds.
  for (std::uint8_t instruction : {kFunctionSet, kDisplayControl, kEntryMode}) {
    Send({false, instruction});
  }

  std::size_t firstColon = line.find(':');
  if (firstColon == std::string_view::npos) return sent_;
  std::size_t secondColon = line.find(':', firstColon + 1);
  if (secondColon == std::string_view::npos) return sent_;
  std::string text(line.substr(secondColon + 1));
  if (text.empty()) return sent_;
  if (text.back() == '\n') text.pop_back();

  if (screen == 0) {
    Command(text, number);
  } else if (InRange(screen, 1, 9) && InRange(number, 1, kRows)) {
    store_[static_cast<std::size_t>(screen - 1)][static_cast<std::size_t>(*number - 1)] = text;
    if (screen == selected_) Show(*number - 1, text, true);
  }
  return sent_;
}

void ScreenRules::Command(const std::string& word, Number number) {
  if (word == "cls") {
    Send({false, kClear});
  } else if (word == "lock") {
    if (!InRange(number, 1, 9)) return;
    locked_ = *number;
    Switch(*number);
  } else if (word == "unlock") {
    locked_ = 0;
  } else if (word == "screen") {
    if (InRange(number, 1, 9)) Switch(*number);
  }
}

void ScreenRules::Switch(int screen) {
  int before = selected_;
  selected_ = locked_ != 0 ? locked_ : screen;
  const auto& rows = store_[static_cast<std::size_t>(selected_ - 1)];
  if (rows[0].empty() && rows[1].empty()) return;  // the panel keeps what it shows
  if (selected_ == before) return;
  Send({false, kClear});
  for (int row = 0; row < kRows; ++row) {
    const std::string& text = rows[static_cast<std::size_t>(row)];
    if (!text.empty()) Show(row, text, false);
  }
}

void ScreenRules::Show(int row, const std::string& text, bool padded) {
  Send(
      {false, static_cast<std::uint8_t>(kSetAddress | kRowAddress[static_cast<std::size_t>(row)])});
  for (char c : padded ? Padded(text, kColumns) : text) {
    Send({true, static_cast<std::uint8_t>(c)});
  }
}

void ScreenRules::Send(Latch latch) {
  sent_.push_back(latch);
  if (latch.RS) {
    ddram_[static_cast<std::size_t>(address_)] = latch.byte;
    address_ = (address_ + 1) % static_cast<int>(ddram_.size());  // 0x27 -> 0x40 -> 0x67 -> 0x00
  } else if (latch.byte == kClear) {
    ddram_.fill(' ');
    address_ = 0;
  } else if (latch.byte & kSetAddress) {
    int address = latch.byte & 0x7F;
    address_ = address >= 0x40 ? kLineLength + address - 0x40 : address;
  }
}

std::string ScreenRules::VisibleRow(int row) const {
  auto start = ddram_.begin() + row * kLineLength;
  return std::string(start, start + kColumns);
}

}  // namespace fuzz
