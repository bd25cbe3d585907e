// --dots and --rom as users run them. The final panel's dots come after the other text views
// and in place of the screen's two rows only when nothing else is asked for; --rom changes
// what every view draws. A run that mixes the outputs up, or draws one ROM's glyphs for the
// other's, shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo.h"
#include "sim_run.h"

namespace {

using testsupport::Lines;
using testsupport::RunResult;
using testsupport::RunSim;
using testsupport::Visible;

const std::string kDemo = testsupport::DemoFeedPath();

std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t count) {
  if (lines.size() < count) return lines;
  return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

TEST(Dots, PrintTheFinalPanelAfterTheTraceTheIoAndTheScreen) {
  const std::string feed = testsupport::DemoFeed();
  RunResult alone = RunSim({"--fast", "--dots"}, feed);
  ASSERT_EQ(alone.status, 0) << alone.err;
  std::vector<std::string> dots = Lines(alone.out);
  ASSERT_EQ(dots.size(), 17u) << "only the dots: " << alone.out;
  // The H of "Hello" in the top left cell, as the character generator draws it.
  const std::vector<std::string> h = {"#...#", "#...#", "#...#", "#####",
                                      "#...#", "#...#", "#...#", "....."};
  for (std::size_t i = 0; i < h.size(); ++i)
    EXPECT_EQ(dots[i].substr(0, 6), h[i] + " ") << "dot row " << i + 1;
  EXPECT_EQ(dots[8], "");

  const std::vector<std::string> screen = Lines(testsupport::DemoScreen());
  std::size_t latched = Lines(RunSim({"--fast", "--trace"}, feed).out).size();
  std::size_t accesses = Lines(RunSim({"--fast", "--io"}, feed).out).size();
  struct Case {
    std::vector<std::string> options;
    std::size_t before;  // lines of the other views before the rows and the dots
    bool rows;           // the screen's two rows come before the dots
  };
  for (const Case& c :
       {Case{{"--dots", "--screen"}, 0, true}, Case{{"--screen", "--dots"}, 0, true},
        Case{{"--trace", "--dots"}, latched, false},
        Case{{"--dots", "--io", "--trace", "--screen"}, latched + accesses, true}}) {
    std::string shown;
    for (const std::string& option : c.options)
      shown += option + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> options = {"--fast"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RunResult run = RunSim(options, feed);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), c.before + (c.rows ? 2 : 0) + 17) << run.out;
    EXPECT_EQ(Tail(lines, 17), dots);
    if (c.rows) {
      EXPECT_EQ(std::vector<std::string>(lines.end() - 19, lines.end() - 17), screen);
    }
  }
}

TEST(Rom, ScreenShowsEachCodeAsTheChosenRomsLookAlike) {
  // Where the two ROMs differ: 0x5C and 0x7E are the yen sign and an arrow in A00, ASCII in A02;
  // above 0x7F A00 has katakana and Greek, A02 Latin-1 and others.
  const std::string feed = "1:1:\\ ~ \xb1 \xdf \xe4 \xf4\x7f\n1:2:\x10\x91\xa0\n0:1:screen\n";
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "|¥ → ｱ ﾟ μ Ω←        |\n|                    |\n"},
      {{"--rom", "a00"}, "|¥ → ｱ ﾟ μ Ω←        |\n|                    |\n"},
      {{"--rom=a02"}, "|\\ ~ ± ß ä ô⌂        |\n|►♪‖                 |\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "the default" : c.options.back());
    std::vector<std::string> options = {"--fast", "--screen"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RunResult run = RunSim(options, feed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.expected) << Visible(run.out);
  }
}

TEST(Rom, DotsDifferWhereTheRomsDiffer) {
  const std::string feed = "1:1:A\\\n0:1:screen\n";
  std::vector<std::string> a00 = Lines(RunSim({"--fast", "--dots", "--rom", "a00"}, feed).out);
  std::vector<std::string> a02 = Lines(RunSim({"--fast", "--dots", "--rom", "a02"}, feed).out);
  ASSERT_EQ(a00.size(), 17u);
  ASSERT_EQ(a02.size(), 17u);
  bool yenDiffers = false;
  for (std::size_t i = 0; i < 8; ++i)
    yenDiffers = yenDiffers || a00[i].substr(6, 5) != a02[i].substr(6, 5);
  EXPECT_TRUE(yenDiffers) << "A00's yen sign against A02's backslash";
  EXPECT_EQ(a00, Lines(RunSim({"--fast", "--dots"}, feed).out)) << "A00 is the default";
}

TEST(Rom, AnUnknownRomIsAUsageError) {
  for (std::vector<std::string> options : {std::vector<std::string>{"--rom"},
                                           {"--rom", "a01"},
                                           {"--rom="},
                                           {"--rom", "A02"},
                                           {"--rom=a02x"}}) {
    SCOPED_TRACE(options.back());
    RunResult run = RunSim(options, "1:1:x\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("lcdtext-sim: --rom needs", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
