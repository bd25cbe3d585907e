// A second, deliberately small statement of the feed's rules: what the panel must latch for
// each line lcdtext reads, and what the panel then shows. The fuzzer holds lcdtext against it
// after every line, so it is written from the rules of the feed, never from lcdtext's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "latch.h"

namespace fuzz {

// One byte as the panel takes it on the falling edge of E (RS high: a character for display
// RAM; low: an instruction), as the emulated panel reports it.
using Latch = panel::Latch;

// The lines that lcdtext reads from input, as fgets hands them out of a buffer of 1024
// bytes: up to and including a line feed, at most 1023 bytes each, NUL bytes kept.
std::vector<std::string_view> SplitIntoReads(std::string_view input);

class ScreenRules {
 public:
  static constexpr int kRows = 2;
  static constexpr int kColumns = 20;

  ScreenRules();

  // Handles one read line: returns what the panel must latch for it, in order.
  std::vector<Latch> Line(std::string_view read);

  // The 20 characters row 0 or 1 of the panel shows, as bytes of display RAM.
  std::string VisibleRow(int row) const;

 private:
  using Number = std::optional<int>;  // a field that held no number is empty

  void Command(const std::string& word, Number number);
  void Switch(int screen);
  void Show(int row, const std::string& text, bool padded);
  void Send(Latch latch);

  // The store: rows 1 and 2 of screens 1 to 9.
  std::array<std::array<std::string, kRows>, 9> store_;
  int selected_ = 0;
  int locked_ = 0;
  std::vector<Latch> sent_;

  // Just enough of the panel to know what it shows: two lines of 40 bytes of display RAM
  // and the address counter, counting up from line to line.
  std::array<std::uint8_t, 80> ddram_;
  int address_ = 0;  // an index into ddram_: line 2 starts at 40
};

}  // namespace fuzz
