// Faults guarded against: lcdtext taking its feed otherwise than the feed's rules say: a line
// stored, shown, skipped or taken for a command where it should not be; a number read wrongly
// or carried over from an earlier line; a screen redrawn where it should not be, or not where
// it should; a lock that does not hold. A failure names the case and its feed, and shows the
// bytes the panel latched beside those expected, or the panel's final screen beside the one
// expected: each case runs the shipped lcdtext on its feed under lcdtext-sim --fast.
#include <gtest/gtest.h>

#include <string>

#include "expected_trace.h"
#include "same_lines.h"
#include "screen.h"
#include "sim_run.h"

namespace lcdtest {
namespace {

using testsupport::RunSim;
using testsupport::SameLines;
using testsupport::Screen;
using testsupport::SplitScreen;

using namespace std::string_literals;

// One feed and what must come of it, checked in two ways: the trace fixes every byte sent to the
// panel and its time, the screen what is left to read at the end. The fields are filled by
// position in kCases, so their order matters.
struct FeedCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores; googletest refuses other names.
  const char* name;
  // A literal with a NUL inside needs the s suffix. Without it the string would be built from a C
  // string and end at the NUL: "0:0:cls\0junk\n" would reach the program as "0:0:cls", and the
  // case would test something else.
  std::string feed;
  // The times are part of the text. After two input lines six instructions have been latched, so
  // the address of a row shown by the second line is expected at 6 * 40000 + 20000 = 260000, and
  // its first character at 300000.
  ExpectedTrace trace;
  // Comes last and has a default, so that a case which only cares about the bytes sent can leave
  // it out.
  std::string screen = {};  // empty: the final screen is not checked
};

// Starts a new trace at cycle 0 for each case. The chained calls return a reference to this
// temporary, and FeedCase's `trace` copies it before the temporary ends, so a chain may be written
// straight into the table but must not be kept as a reference.
ExpectedTrace Expect() { return ExpectedTrace(); }

// The exact length matters: 4 + 1019 = 1023 characters fill a piece, so what follows is read as a
// line of its own, be it "0:0:cls" or a lone line feed. With 1018 the line feed would still fit
// into the piece and the second case would expect one Init too many. It must stay above kCases,
// which copies it while being initialised in order of definition.
const std::string kLongRun(1019, 'x');  // with "1:1:" in front, a piece of 1023 characters

// Each line read costs one Init, even an empty or skipped one, so Init(3).Clear() means two lines
// that sent nothing more and a third that cleared the panel. A switch to another screen with
// stored text expects Clear and then a Redraw of each row that has text; a switch to an empty
// screen expects nothing beyond its Init. The huge numbers are chosen to land in range if they
// wrapped: 4294967297 is 2^32 + 1 and would become screen 1 in 32 bits, -4294967294 would become
// row 2, and 18446744073709551617 is 2^64 + 1.
const FeedCase kCases[] = {
    // Storing and showing rows.
    {"EmptyFeedEndsAtOnceAndSendsNothing", "", Expect(), Screen("", "")},
    {"TextBeforeAnyScreenIsSelectedIsOnlyStored", "1:1:Hello\n2:2:World\n", Expect().Init(2),
     Screen("", "")},
    {"StoredScreenIsDrawnWhenSelected", "1:1:Hello\n1:2:World\n0:1:screen\n",
     Expect().Init(3).Clear().Redraw(1, "Hello").Redraw(2, "World"), Screen("Hello", "World")},
    {"SwitchLeavesAnEmptyRowBlank", "2:2:Low\n0:2:screen\n",
     Expect().Init(2).Clear().Redraw(2, "Low"), Screen("", "Low")},
    // A row of one character is a row like any other, not an empty one.
    {"SwitchDrawsRowsOfOneCharacter", "1:1:a\n1:2:b\n0:1:screen\n",
     Expect().Init(3).Clear().Redraw(1, "a").Redraw(2, "b"), Screen("a", "b")},
    {"SwitchToAScreenOfOneCharacterDrawsIt", "2:2:z\n0:2:screen\n",
     Expect().Init(2).Clear().Redraw(2, "z"), Screen("", "z")},
    {"RowsOfOneCharacterAreShownAtOncePadded", "0:1:screen\n1:1:a\n1:2:b\n",
     Expect().Init(2).Row(1, "a").Init().Row(2, "b"), Screen("a", "b")},
    {"TextForTheSelectedScreenIsShownAtOncePadded", "0:1:screen\n1:2:Hello\n",
     Expect().Init(2).Row(2, "Hello"), Screen("", "Hello")},
    {"EmptyTextBlanksTheRowWithTwentySpaces", "0:3:screen\n3:1:Hello\n3:1:\n",
     Expect().Init(2).Row(1, "Hello").Init().Row(1, ""), Screen("", "")},
    {"EmptyLastLineWithoutLineFeedIsSkipped",
     "0:3:screen\n3:1:Hello\n3:1:", Expect().Init(2).Row(1, "Hello").Init(), Screen("Hello", "")},
    {"LastLineWithoutLineFeedIsShown", "0:1:screen\n1:1:Hello", Expect().Init(2).Row(1, "Hello"),
     Screen("Hello", "")},
    {"ColonsInTheTextAreShown", "0:1:screen\n1:2:a:b\n", Expect().Init(2).Row(2, "a:b")},
    {"ColonsInTheTextAreStored", "1:2:a:b\n0:1:screen\n",
     Expect().Init(2).Clear().Redraw(2, "a:b")},
    {"LinesWithFewerThanTwoColonsOnlyInitialise", "0:1:screen\n1:1\nHello\n\n1:1Hello\n",
     Expect().Init(5)},
    {"TextOfTwentyIsNotPadded", "0:1:screen\n1:2:12345678901234567890\n",
     Expect().Init(2).Row(2, "12345678901234567890"), Screen("", "12345678901234567890")},
    {"LongerTextIsWrittenWhole", "0:1:screen\n1:1:ABCDEFGHIJKLMNOPQRSTUVWXY\n",
     Expect().Init(2).Row(1, "ABCDEFGHIJKLMNOPQRSTUVWXY"), Screen("ABCDEFGHIJKLMNOPQRST", "")},
    // Past 40 characters the controller's address counter runs from the end of one line's
    // display memory (0x27, 0x67) to the start of the other's (0x40, 0x00).
    {"TextPastFortyRunsOnIntoTheOtherRow",
     "0:1:screen\n1:2:bottom row\n1:1:" + std::string(40, '-') + "top\n",
     Expect().Init(2).Row(2, "bottom row").Init().Row(1, std::string(40, '-') + "top"),
     Screen(std::string(20, '-'), "toptom row")},
    {"TextOfTheBottomRowPastFortyRunsOnIntoTheTopRow",
     "0:1:screen\n1:1:top row\n1:2:" + std::string(40, '-') + "low\n",
     Expect().Init(2).Row(1, "top row").Init().Row(2, std::string(40, '-') + "low"),
     Screen("low row", std::string(20, '-'))},
    {"CarriageReturnStaysInTheText", "0:1:screen\n1:1:ab\r\n", Expect().Init(2).Row(1, "ab\r")},
    {"TextLinesOfAnotherScreenChangeNothingUntilItIsSelected",
     "0:1:screen\n1:1:One\n2:1:Two\n2:2:Lower\n0:2:screen\n",
     Expect().Init(2).Row(1, "One").Init(3).Clear().Redraw(1, "Two").Redraw(2, "Lower"),
     Screen("Two", "Lower")},
    {"LongLineIsReadInPiecesEachALine", "0:1:screen\n1:1:" + kLongRun + "0:0:cls\n",
     Expect().Init(2).Row(1, kLongRun).Init().Clear(), Screen("", "")},
    {"LineFeedAfterAFullPieceIsALineOfItsOwn", "0:1:screen\n1:2:" + kLongRun + "\n",
     Expect().Init(2).Row(2, kLongRun).Init()},
    {"NulByteEndsTheText", "0:1:screen\n1:1:ab\0cd\n"s, Expect().Init(2).Row(1, "ab"),
     Screen("ab", "")},
    {"NulByteEndsACommandWord", "0:0:cls\0junk\n"s, Expect().Init().Clear()},
    {"NulByteHidesTheColonsAfterIt", "0:1:screen\n1:\0:1:x\n"s, Expect().Init(2)},

    // The two numbers.
    {"FirstFieldNotANumberMakesACommandLine", ":1:cls\nx:1:cls\n",
     Expect().Init().Clear().Init().Clear()},
    {"SignsAndBlanksBeforeNumbersAreAccepted", "0:1:screen\n+1: 2:x\n 1:+1:y\n",
     Expect().Init(2).Row(2, "x").Init().Row(1, "y"), Screen("y", "x")},
    {"LeadingZerosAreNotLarge", "0:1:screen\n0000000000000000000001:00000000000000000002:z\n",
     Expect().Init(2).Row(2, "z")},
    {"TextLineWithoutRowIsSkipped", "0:1:screen\n1::a\n1:x:b\n", Expect().Init(3)},
    {"RowOfAnEarlierLineIsNotReused", "0:1:screen\n1:2:a\n1:x:b\n1 :2:c\n",
     Expect().Init(2).Row(2, "a").Init(2), Screen("", "a")},
    {"ScreenWithoutNumberDoesNothing", "2:1:Two\n0:2:screen\n1:1:One\n0:x:screen\n",
     Expect().Init(2).Clear().Redraw(1, "Two").Init(2), Screen("Two", "")},
    {"LockWithoutNumberDoesNothing", "2:1:Two\n0:2:screen\n1:1:One\n0:x:lock\n0:1:screen\n",
     Expect().Init(2).Clear().Redraw(1, "Two").Init(3).Clear().Redraw(1, "One")},
    {"CommandWithoutNumberBeforeAnyNumberWasRead", "x:y:screen\n2:1:Two\n:y:lock\n2:2:Low\n",
     Expect().Init(4)},
    {"ClsAndUnlockWithoutNumberStillAct",
     "1:1:One\n3:1:Three\n0:3:lock\n0::unlock\n0:1:screen\n0:x:cls\n",
     Expect().Init(3).Clear().Redraw(1, "Three").Init(2).Clear().Redraw(1, "One").Init().Clear()},
    {"RowOutsideOneAndTwoIsSkipped", "0:1:screen\n1:3:x\n1:0:y\n1:-1:z\n", Expect().Init(4)},
    {"RowOutsideTheStoreWritesNoOtherRow", "1:3:x\n2:0:y\n0:2:screen\n0:1:screen\n",
     Expect().Init(4)},
    {"ScreenOutsideOneToNineIsSkipped", "10:1:x\n-1:1:y\n0:10:screen\n0:9:screen\n",
     Expect().Init(4)},
    {"CommandNumberOutsideOneToNineDoesNothing",
     "1:1:One\n0:0:screen\n0:10:screen\n0:-1:lock\n0:10:lock\n0:1:screen\n",
     Expect().Init(6).Clear().Redraw(1, "One")},
    {"HugeScreenNumberDoesNotWrapIntoRange",
     "0:1:screen\n4294967297:1:x\n-4294967295:1:y\n18446744073709551617:1:z\n", Expect().Init(4)},
    {"HugeRowNumberDoesNotWrapIntoRange", "0:1:screen\n1:4294967297:x\n1:-4294967294:y\n",
     Expect().Init(3)},
    {"HugeCommandNumberDoesNotWrapIntoRange",
     "1:1:One\n0:4294967297:screen\n0:4294967297:lock\n0:2:screen\n0:1:screen\n",
     Expect().Init(5).Clear().Redraw(1, "One")},

    // Commands.
    {"ClsClearsAndKeepsTheSelectedScreen", "0:1:screen\n1:1:One\n0:0:cls\n1:2:Two\n",
     Expect().Init(2).Row(1, "One").Init().Clear().Init().Row(2, "Two"), Screen("", "Two")},
    {"ClsIgnoresItsNumber", "0:0:cls\n0:7:cls\n0:-3:cls\n",
     Expect().Init().Clear().Init().Clear().Init().Clear()},
    {"LockSelectsAndRedraws", "3:1:Three\n0:3:lock\n", Expect().Init(2).Clear().Redraw(1, "Three"),
     Screen("Three", "")},
    {"LockOnTheSelectedScreenDoesNotRedraw", "0:3:screen\n3:1:Three\n0:3:lock\n",
     Expect().Init(2).Row(1, "Three").Init()},
    {"LockOnAnEmptyScreenSelectsItWithoutRedraw", "1:1:One\n0:1:screen\n0:3:lock\n3:2:x\n1:1:Uno\n",
     Expect().Init(2).Clear().Redraw(1, "One").Init(2).Row(2, "x").Init(), Screen("One", "x")},
    {"WhileLockedScreenKeepsTheLockedScreen",
     "3:1:Three\n5:1:Five\n0:3:lock\n0:5:screen\n0:12:screen\n5:2:More\n3:2:Tres\n",
     Expect().Init(3).Clear().Redraw(1, "Three").Init(4).Row(2, "Tres"), Screen("Three", "Tres")},
    {"LockMovesTheLockAndRedraws", "3:1:Three\n5:1:Five\n0:3:lock\n0:5:lock\n0:3:screen\n",
     Expect().Init(3).Clear().Redraw(1, "Three").Init().Clear().Redraw(1, "Five").Init(),
     Screen("Five", "")},
    {"LockMovedToAnEmptyScreenShowsItsTextAsItArrives", "3:1:Three\n0:3:lock\n0:5:lock\n5:1:Five\n",
     Expect().Init(2).Clear().Redraw(1, "Three").Init(2).Row(1, "Five"), Screen("Five", "")},
    {"UnlockNeitherSwitchesNorRedraws",
     "1:1:One\n3:1:Three\n0:1:screen\n0:3:lock\n0:7:unlock\n3:2:x\n0:1:screen\n",
     Expect()
         .Init(3)
         .Clear()
         .Redraw(1, "One")
         .Init()
         .Clear()
         .Redraw(1, "Three")
         .Init()
         .Init()
         .Row(2, "x")
         .Init()
         .Clear()
         .Redraw(1, "One"),
     Screen("One", "")},
    {"UnlockIgnoresItsNumber", "1:1:One\n3:1:Three\n0:3:lock\n0:0:unlock\n0:1:screen\n",
     Expect().Init(3).Clear().Redraw(1, "Three").Init(2).Clear().Redraw(1, "One")},
    {"ScreenAgainAfterClsDoesNotRedraw",
     "1:1:One\n0:1:screen\n0:0:cls\n0:1:screen\n0:2:screen\n0:1:screen\n",
     Expect().Init(2).Clear().Redraw(1, "One").Init().Clear().Init(3).Clear().Redraw(1, "One"),
     Screen("One", "")},
    {"SwitchToAnEmptyScreenKeepsThePanel", "1:1:One\n0:1:screen\n0:4:screen\n1:2:Two\n4:2:Four\n",
     Expect().Init(2).Clear().Redraw(1, "One").Init(3).Row(2, "Four"), Screen("One", "Four")},
    {"CommandWordsMatchExactly",
     "1:1:One\n0:1:\n0:1:screen \n0:1:screen\r\n0:1: screen\n0:1:Screen\n0:0:cls\r\n0:0:CLS\n"
     "0:1:lockscreen\n",
     Expect().Init(9)},
};

// googletest finds this by argument-dependent lookup, so it must stay in FeedCase's namespace.
// Without it a failure would print the parameter as raw bytes of the object.
void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }

// Needs no set-up of its own: a case shares nothing with another but the constant table.
class FeedTest : public testing::TestWithParam<FeedCase> {};

// The checks are all EXPECT, so one run reports a wrong status, message, trace and screen
// together.
TEST_P(FeedTest, PanelReceivesWhatTheFeedSays) {
  const FeedCase& c = GetParam();
  // Holds to the end of the test, so each failed check below is reported with the feed.
  SCOPED_TRACE("feed: " + testsupport::Visible(c.feed));
  // Both views come from one run and share its standard output, which is why it is split below.
  // --fast makes the times repeatable, since only the driver's sleeps move the clock.
  auto run = RunSim({"--fast", "--trace", "--screen"}, c.feed);
  EXPECT_EQ(run.status, 0) << testsupport::Visible(run.err);
  // Checked besides the status, so that a message written by a run that still ends with 0 is a
  // failure too.
  EXPECT_EQ(run.err, "");
  auto output = SplitScreen(run.out);
  // Since each line carries its time, one latch too many or too few also shifts every line after
  // it; the first difference is the one to look at.
  EXPECT_TRUE(SameLines(c.trace.Text(), output.before));
  if (!c.screen.empty()) {
    // Shows where the bytes landed, which the trace does not: forty dashes and "top" sent to row 1
    // over "bottom row" leave twenty dashes above and "toptom row" below.
    EXPECT_EQ(output.screen, c.screen);
  }
}

// Each case becomes a test of its own, such as
// Feeds/FeedTest.PanelReceivesWhatTheFeedSays/ClsIgnoresItsNumber, and can be run alone with a
// filter. Without the name function the last part would be the case's index, which changes when a
// case is inserted.
INSTANTIATE_TEST_SUITE_P(Feeds, FeedTest, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lcdtest
