#include "expected_trace.h"

#include <cstdio>

namespace lcdtest {
namespace {

// Every cycle lasts 40,000 us and the panel latches 20,000 us into it, as E falls; the
// virtual clock of --fast starts at 0 and only the driver's sleeps advance it.
constexpr long kCycleMicroseconds = 40000;
constexpr long kLatchMicroseconds = 20000;
constexpr size_t kPanelWidth = 20;

uint8_t RowAddress(int row) { return row == 1 ? 0x80 : 0xC0; }

}  // namespace

ExpectedTrace& ExpectedTrace::Init(int lines) {
  for (int line = 0; line < lines; ++line) {
    Latch('I', 0x38);
    Latch('I', 0x0C);
    Latch('I', 0x06);
  }
  return *this;
}

ExpectedTrace& ExpectedTrace::Clear() {
  Latch('I', 0x01);
  return *this;
}

ExpectedTrace& ExpectedTrace::Address(uint8_t instruction) {
  Latch('I', instruction);
  return *this;
}

ExpectedTrace& ExpectedTrace::Chars(std::string_view bytes) {
  for (char c : bytes)
    Latch('D', static_cast<uint8_t>(c));
  return *this;
}

ExpectedTrace& ExpectedTrace::Row(int row, std::string_view text) {
  Redraw(row, text);
  for (size_t column = text.size(); column < kPanelWidth; ++column)
    Latch('D', ' ');
  return *this;
}

ExpectedTrace& ExpectedTrace::Redraw(int row, std::string_view text) {
  Address(RowAddress(row));
  return Chars(text);
}

void ExpectedTrace::Latch(char kind, uint8_t byte) {
  char line[40];
  std::snprintf(line, sizeof line, "%ld %c 0x%02X\n",
                cycles_ * kCycleMicroseconds + kLatchMicroseconds, kind, byte);
  text_ += line;
  ++cycles_;
}

}  // namespace lcdtest
