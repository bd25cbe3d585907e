// Reading UTF-8 one character at a time: whole, well-formed sequences only.
#include "utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(Utf8Test, TakesTheFirstWholeCharacter) {
  struct Case {
    std::string text;
    std::optional<char32_t> point;
    std::size_t size;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC2\xB0 C", U'\u00B0', 2},  // the degree sign, then more
      {"\xE2\x86\x92", U'\u2192', 3},
      {"\xF0\x9F\x94\x94", U'\U0001F514', 4},
      {"", std::nullopt, 0},
      {"\xB0", std::nullopt, 0},  // a continuation byte first
      {"\xC2", std::nullopt, 0},  // cut short
      {"\xC2"
       "A",
       std::nullopt, 0},                      // not continued
      {"\xC0\xAF", std::nullopt, 0},          // overlong '/'
      {"\xE0\x80\xAF", std::nullopt, 0},      // overlong '/'
      {"\xED\xA0\x80", std::nullopt, 0},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto first = panel::FirstCharacter(c.text);
    ASSERT_EQ(first.has_value(), c.point.has_value());
    if (!first) continue;
    EXPECT_EQ(first->point, *c.point);
    EXPECT_EQ(first->size, c.size);
  }
}

// Each length's first and last character, written as UTF-8 writes it and read back as written.
TEST(Utf8Test, EncodesEachCharacterInTheBytesThatReadBackAsIt) {
  struct Case {
    char32_t point;
    std::string bytes;
  };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {U'\x7F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u00B0', "\xC2\xB0"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\u28FF', "\xE2\xA3\xBF"},  // the last braille pattern, all eight dots
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::array<char, 4> out{};
    std::size_t size = panel::EncodeUtf8(c.point, out);
    EXPECT_EQ(std::string(out.data(), size), c.bytes);
    auto read = panel::FirstCharacter(c.bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->point, c.point);
  }
}

TEST(Utf8Test, OnlyCharacterIsOneCharacterAndNothingMore) {
  EXPECT_EQ(panel::OnlyCharacter("\xC2\xB5"), U'\u00B5');
  EXPECT_EQ(panel::OnlyCharacter("x\xCC\x84"), std::nullopt);  // x and a combining macron
  EXPECT_EQ(panel::OnlyCharacter(""), std::nullopt);
}

}  // namespace
