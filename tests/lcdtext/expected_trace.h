// The trace lcdtext-sim --fast --trace should print for a feed, written down step by step as
// the panel ought to receive it, so that a table of feeds reads as behaviour:
//   ExpectedTrace().Init().Init().Row(2, "Hello")
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lcdtest {

class ExpectedTrace {
 public:
  // What every input line starts with: function set 0x38 (8-bit bus, two lines, 5x8 dots),
  // display control 0x0C (display on, no cursor, no blink), entry mode 0x06 (increment).
  ExpectedTrace& Init(int lines = 1);
  ExpectedTrace& Clear();                        // 0x01
  ExpectedTrace& Address(uint8_t instruction);   // a Set DDRAM address byte, e.g. 0xC0
  ExpectedTrace& Chars(std::string_view bytes);  // one character cycle per byte
  // A text line of the selected screen: the row's address, then the text padded to 20.
  ExpectedTrace& Row(int row, std::string_view text);
  // A row redrawn on a screen switch: the row's address, then the stored text unpadded.
  ExpectedTrace& Redraw(int row, std::string_view text);

  const std::string& Text() const { return text_; }

 private:
  void Latch(char kind, uint8_t byte);

  std::string text_;
  long cycles_ = 0;
};

}  // namespace lcdtest
