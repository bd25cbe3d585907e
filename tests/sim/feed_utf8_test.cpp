// A feed written in UTF-8 shows on the panel byte by byte; lcdtext-sim says so once per run,
// on standard error: the line, what the panel shows for each character, and the code that
// shows it in the chosen ROM, where there is one. lcdtext itself sends the bytes unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"

namespace {

using testsupport::RunResult;
using testsupport::RunSim;
using testsupport::Visible;

const std::string kSaid = "lcdtext-sim: feed line ";

TEST(FeedUtf8, SaysOnceWhichLineHoldsUtf8WhatThePanelShowsAndTheCodeToWrite) {
  struct Case {
    const char* what;
    const char* rom;
    std::string feed;
    std::string said;  // after "lcdtext-sim: feed line "; empty: nothing is said
  };
  const std::string a00 = " holds UTF-8, which the panel (ROM A00) shows byte by byte: ";
  const std::string a02 = " holds UTF-8, which the panel (ROM A02) shows byte by byte: ";
  const std::vector<Case> cases = {
      {"plain ASCII", "a00", "1:1:plain\n0:1:screen\n", ""},
      {"a degree sign in A00", "a00",
       "1:1:plain\n1:2:25\xc2\xb0"
       "C\n0:1:screen\n",
       "2" + a00 + "\"°\" as \"ﾂｰ\" (for \"°\" write 0xDF, the ROM's \"ﾟ\")\n"},
      {"a degree sign in A02", "a02",
       "1:1:plain\n1:2:25\xc2\xb0"
       "C\n0:1:screen\n",
       "2" + a02 + "\"°\" as \"Â°\" (for \"°\" write 0xB0)\n"},
      {"a character the ROM has not", "a00", "1:1:5 \xe2\x82\xac\n",
       "1" + a00 + "\"€\" as \"β ｬ\" (the ROM has no \"€\")\n"},
      {"each character once, in order", "a00", "1:1:\xc2\xb0\xcf\x80\xc2\xb0\n",
       "1" + a00 +
           "\"°\" as \"ﾂｰ\" (for \"°\" write 0xDF, the ROM's \"ﾟ\"), \"π\" as \"ﾏ \" (for \"π\" "
           "write 0xF7)\n"},
      {"only the first line that holds UTF-8", "a00", "1:1:\xc2\xb5s\n1:2:\xc2\xb0\n",
       "1" + a00 + "\"µ\" as \"ﾂｵ\" (for \"µ\" write 0xE4, the ROM's \"μ\")\n"},
      {"four bytes", "a02", "1:1:\xf0\x9f\x94\x94\n",
       "1" + a02 + "\"🔔\" as \"ð∩ΣΣ\" (for \"🔔\" write 0x98, the ROM's \"⍾\")\n"},
      {"every line counts, shown or not", "a00", "0:0:cls\n3:1:x\n3:2:\xc3\xa4\n",
       "3" + a00 + "\"ä\" as \"ﾃ､\" (for \"ä\" write 0xE1)\n"},
      {"a line longer than lcdtext reads at once counts once", "a00",
       "1:1:" + std::string(1500, 'a') + "\n1:2:\xc2\xb0\n",
       "2" + a00 + "\"°\" as \"ﾂｰ\" (for \"°\" write 0xDF, the ROM's \"ﾟ\")\n"},
      // Katakana written as the panel's own codes, and bytes that are not UTF-8: nothing.
      {"the panel's own codes", "a00", "1:1:\xb1\xb2\xb3\xdf\n", ""},
      {"an overlong form and a surrogate", "a00", "1:1:\xc0\xaf \xed\xa0\x80 \xc2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = RunSim({"--fast", "--rom", c.rom, "--screen"}, c.feed);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.said.empty() ? "" : kSaid + c.said) << Visible(run.err);
  }
}

// Only the text of a row that lcdtext stores reaches the panel as text: UTF-8 anywhere else (a
// command word, a line it skips, the numbers' fields) gets no word, and a word about it would
// send the user to mend text the panel never shows. A line longer than lcdtext reads at once
// is taken in pieces, each a line of its own, as lcdtext takes it.
TEST(FeedUtf8, SaysNothingOfTextThatIsNotAStoredRow) {
  struct Case {
    const char* what;
    std::string feed;
    unsigned long told;  // the feed line the word is about; 0: none
  };
  const std::string degree = "\xc2\xb0";
  const std::string filled = std::string(1019, 'a');  // with "1:1:", what lcdtext reads at once
  const std::vector<Case> cases = {
      {"a command line", "0:1:" + degree + "\n", 0},
      {"a command line with an empty screen field", ":1:" + degree + "\n", 0},
      {"a command line whose screen field is a word", "x:1:" + degree + "\n", 0},
      {"one colon", "1:" + degree + "\n", 0},
      {"no colon", degree + "\n", 0},
      {"screen 12", "12:1:" + degree + "\n", 0},
      {"screen -1", "-1:1:" + degree + "\n", 0},
      {"row 3", "1:3:" + degree + "\n", 0},
      {"row 0", "1:0:" + degree + "\n", 0},
      {"no number in the row field", "1:" + degree + ":x\n", 0},
      {"a space before the first colon: the row is not read", "1 :1:" + degree + "\n", 0},
      {"in the row field, after its number", "1:2" + degree + ":x\n", 0},
      {"after a NUL", std::string("1:1:a\0", 6) + degree + "\n", 0},
      {"the rest of a long line, without colons", "1:1:" + filled + degree + "\n", 0},
      {"a stored row after lines that store nothing",
       "0:1:" + degree + "\n12:1:" + degree + "\n2:2:x" + degree + "\n", 3},
      {"white space and signs before the numbers", " +1: +2:" + degree + "\n", 1},
      {"the rest of a long line that is a row itself", "1:1:" + filled + "3:1:" + degree + "\n", 1},
      {"a row without its line feed, last in the feed", "9:2:" + degree, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = RunSim({"--fast", "--screen"}, c.feed);
    EXPECT_EQ(run.status, 0);
    if (c.told == 0) {
      EXPECT_EQ(run.err, "") << Visible(run.err);
    } else {
      EXPECT_EQ(run.err.rfind(kSaid + std::to_string(c.told) + " holds UTF-8", 0), 0u)
          << Visible(run.err);
    }
  }
}

// A line of many characters: the first eight are told, and that there are more.
TEST(FeedUtf8, TellsTheFirstEightCharactersOfALineAndThatThereAreMore) {
  RunResult run = RunSim({"--fast", "--rom", "a02"}, "1:1:αβγδεζηθι\n");
  EXPECT_EQ(run.status, 0);
  std::size_t told = 0;
  for (std::size_t at = run.err.find("\" as \""); at != std::string::npos;
       at = run.err.find("\" as \"", at + 1))
    ++told;
  EXPECT_EQ(told, 8u) << run.err;
  EXPECT_NE(run.err.find("\"θ\" as \"Îω\" (the ROM has no \"θ\"), and more\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("ι"), std::string::npos) << "the ninth is not told: " << run.err;
}

// Fault guarded against: the message names a code for a character, and the panel's text shows
// that code as another character than the one the message promised (A00's 0xDF, the
// semi-voiced mark, where the message spoke of a degree sign). A failure shows the screen of
// the named code beside the character the message led one to expect.
TEST(FeedUtf8, TheCodeItNamesShowsAsTheMessageSays) {
  struct Case {
    const char* rom;
    std::string character;  // in UTF-8
  };
  const std::vector<Case> cases = {
      {"a00", "\xc2\xb0"},  // °: A00 has no degree sign of its own
      {"a02", "\xc2\xb0"},  // °: A02 has one
      {"a00", "\xc2\xb5"},  // µ: A00's is the Greek mu
      {"a00", "\xc3\xa4"},  // ä: A00 has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rom) + " " + c.character);
    RunResult told = RunSim({"--fast", "--rom", c.rom}, "1:1:" + c.character + "\n");
    const std::string write = "(for \"" + c.character + "\" write 0x";
    std::size_t at = told.err.find(write);
    ASSERT_NE(at, std::string::npos) << told.err;
    std::string code = told.err.substr(at + write.size(), 2);
    std::string rest = told.err.substr(at + write.size() + 2);
    const std::string named = ", the ROM's \"";
    std::string promised = c.character;
    if (rest.rfind(named, 0) == 0)
      promised = rest.substr(named.size(), rest.find('"', named.size()) - named.size());

    std::string feed = "1:1:";
    feed += static_cast<char>(std::stoi(code, nullptr, 16));
    RunResult shown = RunSim({"--fast", "--rom", c.rom, "--screen"}, feed + "\n0:1:screen\n");
    EXPECT_EQ(shown.out,
              "|" + promised + std::string(19, ' ') + "|\n|" + std::string(20, ' ') + "|\n")
        << "0x" << code << " shows: " << shown.out;
  }
}

// The feed's bytes reach the panel as they are: the message changes nothing the panel shows.
TEST(FeedUtf8, TheBytesGoToThePanelUnchanged) {
  RunResult run = RunSim({"--fast", "--trace", "--screen"},
                         "1:1:25\xc2\xb0"
                         "C\n0:1:screen\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" D 0xC2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" D 0xB0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("|25ﾂｰC               |\n"), std::string::npos) << Visible(run.out);
  EXPECT_EQ(run.err.rfind(kSaid + "1 ", 0), 0u) << run.err;
}

}  // namespace
