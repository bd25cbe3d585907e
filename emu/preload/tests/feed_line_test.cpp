// Faults guarded against: the library's reading of a feed line (feed_line.h) drifting from
// lcdtext's own, so that the UTF-8 hint speaks of text that lcdtext does not store, or says
// nothing of text that it does: a number, a sign, a blank, a colon, a line feed or a NUL byte
// read otherwise, a screen or a row taken as in range where lcdtext skips the line, a line
// longer than lcdtext's buffer cut elsewhere. lcdtext's unchanged main loop runs in this
// process, as the feed fuzzer runs it (fuzz/feed_program.h), its port instructions trapped and
// its waits skipped. Before each line it reads, every row of its store is set to a text that no
// line can store, so that what a line stored is the row that no longer holds it. Every line of
// the fuzzers' feed corpora must be stored by both readings alike; the lines of the table below
// must besides store what lcdtext(8) says. A failure names the file or case and the line, and
// shows what each reading stored.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/io.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "feed_line.h"
#include "feed_program.h"
#include "port_trap.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

constexpr int kScreens = 9;
constexpr int kRows = 2;

// Bytes shown on one line: the line feed as \n (a backslash shows as \x5C).
std::string OneLine(const std::string& bytes) {
  std::string shown;
  for (char c : testsupport::Visible(bytes))
    shown += c == '\n' ? "\\n" : std::string(1, c);
  return shown;
}

// A row that a line stored, and its text.
struct Stored {
  int screen = 0;
  int row = 0;
  std::string text;

  bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& stored, std::ostream* out) {
  *out << stored.screen << ":" << stored.row << " |" << OneLine(stored.text) << "|";
}

// One read of lcdtext's fgets, as far as its first NUL byte (all of it that lcdtext and the
// library look at), and the rows that lcdtext stored for it: none or one.
struct Read {
  std::string line;
  std::vector<Stored> stored;
};

// No line stores a line feed: a read holds one only as its last byte, and lcdtext takes that
// off the text.
constexpr char kNeverStored[] = "\n";

FILE* G_feed = nullptr;                // the feed of the run in progress
std::vector<Read>* G_reads = nullptr;  // its reads so far

// Takes what the last read stored, the rows that changed since it was read, and sets every
// row to kNeverStored again for the next.
void TakeWhatTheLastReadStored() {
  for (int screen = 1; screen <= kScreens; ++screen) {
    for (int row = 1; row <= kRows; ++row) {
      char* text = fuzz::LcdtextRow(screen, row);
      if (!G_reads->empty() && std::strcmp(text, kNeverStored) != 0) {
        G_reads->back().stored.push_back({screen, row, text});
      }
      std::strcpy(text, kNeverStored);
    }
  }
}

// Called at each read from the feed, and at its end, when lcdtext is done with the line before.
void BeforeRead(FILE* stream) {
  if (stream == G_feed) TakeWhatTheLastReadStored();
}

void AfterRead(FILE* stream, const char* got) {
  if (stream == G_feed && got != nullptr) G_reads->push_back({got, {}});
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The ports lcdtext drives, with no panel on them: writes go nowhere and reads give 0.
class NoPanel final : public fuzz::PortHandler {
 public:
  std::uint8_t In(std::uint16_t) override { return 0; }
  void Out(std::uint16_t, std::uint8_t) override {}
};

// Runs lcdtext's main loop on `feed`: its reads, and what each stored.
std::vector<Read> RunLcdtext(const std::string& feed) {
  static NoPanel ports;
  static const bool trapped = [] {
    if (!fuzz::RenouncePortRights()) return false;
    fuzz::TrapPortInstructions(ports);
    return true;
  }();
  std::vector<Read> reads;
  if (!trapped) {
    ADD_FAILURE() << "cannot drop CAP_SYS_RAWIO: lcdtext is not run";
    return reads;
  }
  // An empty buffer is no stream for fmemopen; the empty feed is the same as no input.
  FILE* input = feed.empty() ? std::fopen("/dev/null", "r")
                             : fmemopen(const_cast<char*>(feed.data()), feed.size(), "r");
  if (input == nullptr) {
    ADD_FAILURE() << "cannot open the feed as a stream";
    return reads;
  }
  G_feed = input;
  G_reads = &reads;
  int status = fuzz::RunLcdtext(input);
  G_feed = nullptr;
  G_reads = nullptr;
  std::fclose(input);
  EXPECT_EQ(status, 0) << "lcdtext's status at the end of its input";
  return reads;
}

// What the library reads a line as storing, in the same terms.
std::vector<Stored> LibraryStores(const std::string& line) {
  std::optional<panelemu::StoredRow> stored = panelemu::StoredRowOf(line);
  if (!stored) return {};
  return {{stored->screen, stored->row, std::string(stored->text)}};
}

std::string Describe(const Read& read, std::size_t index) {
  return "read " + std::to_string(index + 1) + ": |" + OneLine(read.line) + "|";
}

}  // namespace

// lcdtext's calls of the C library that the run above serves: ports granted without asking
// the kernel (the instructions fault all the same, and are served by NoPanel), no waits, and
// its reads from the feed watched as the library watches them.
extern "C" int ioperm(unsigned long, unsigned long, int) noexcept { return 0; }

extern "C" int usleep(useconds_t) { return 0; }

extern "C" char* fgets(char* line, int size, FILE* stream) {
  using Fgets = char* (*)(char*, int, FILE*);
  static Fgets next = Next<Fgets>("fgets");
  BeforeRead(stream);
  char* got = next(line, size, stream);
  AfterRead(stream, got);
  return got;
}

// A fortified build's fgets, where the compiler knows the buffer's size.
extern "C" char* __fgets_chk(char* line, size_t bufferSize, int size, FILE* stream) {
  using FgetsChk = char* (*)(char*, size_t, int, FILE*);
  static FgetsChk next = Next<FgetsChk>("__fgets_chk");
  BeforeRead(stream);
  char* got = next(line, bufferSize, size, stream);
  AfterRead(stream, got);
  return got;
}

namespace {

struct FeedCase {
  const char* name;
  std::string feed;
  std::vector<std::optional<Stored>> stored;  // for each read, the row it stores, if any
};

std::optional<Stored> Row(int screen, int row, std::string text) {
  return Stored{screen, row, std::move(text)};
}
constexpr std::nullopt_t kNothing = std::nullopt;

const std::string kLongRun(1019, 'x');  // with "1:1:" in front, a piece of 1023 characters

const FeedCase kCases[] = {
    {"TextLinesStoreTheirTextWithoutTheLineFeed",
     "1:1:Hello\n2:2:World\n9:2:last\n1:1:Hello\n",
     {Row(1, 1, "Hello"), Row(2, 2, "World"), Row(9, 2, "last"), Row(1, 1, "Hello")}},
    {"EmptyTextBeforeTheLineFeedIsStored", "3:1:\n", {Row(3, 1, "")}},
    {"EmptyLastLineWithoutLineFeedIsSkipped", "3:1:Hello\n3:1:", {Row(3, 1, "Hello"), kNothing}},
    {"LastLineWithoutLineFeedIsStored", "1:1:Hello", {Row(1, 1, "Hello")}},
    {"ColonsInTheTextAreStored", "1:2:a:b\n1:1:::\n", {Row(1, 2, "a:b"), Row(1, 1, "::")}},
    {"CarriageReturnStaysInTheText", "1:1:ab\r\n", {Row(1, 1, "ab\r")}},
    // The degree sign is two bytes in UTF-8, C2 B0: both are stored.
    {"Utf8IsStoredByteForByte", "1:1:°C\n", {Row(1, 1, "\xC2\xB0\x43")}},
    {"LinesWithFewerThanTwoColonsStoreNothing",
     "1:1\nHello\n\n1:1Hello\n",
     {kNothing, kNothing, kNothing, kNothing}},
    {"NulByteEndsTheText", "1:1:ab\0cd\n"s, {Row(1, 1, "ab")}},
    {"NulByteHidesTheColonsAfterIt", "1:\0:1:x\n"s, {kNothing}},
    {"CommandLinesStoreNothing", "0:1:screen\n0:0:cls\n-0:1:x\n", {kNothing, kNothing, kNothing}},
    {"FirstFieldNotANumberMakesACommandLine",
     ":1:cls\nx:1:cls\n:1:text\n",
     {kNothing, kNothing, kNothing}},
    {"SignsAndBlanksBeforeNumbersAreAccepted",
     "+1: 2:x\n 1:+1:y\n\t2:\v2:z\n\r3:\f1:w\n",
     {Row(1, 2, "x"), Row(1, 1, "y"), Row(2, 2, "z"), Row(3, 1, "w")}},
    {"LeadingZerosAreNotLarge",
     "0000000000000000000001:00000000000000000002:z\n",
     {Row(1, 2, "z")}},
    {"TextLineWithoutRowStoresNothing",
     "1::a\n1:x:b\n1 :2:c\n1: :d\n1:+:e\n",
     {kNothing, kNothing, kNothing, kNothing, kNothing}},
    // The text's colons are found apart from the numbers: the row is the number the field
    // starts with.
    {"TextFollowsTheSecondColonWhateverFollowsTheRow",
     "1:2x:y\n1:2 :z\n",
     {Row(1, 2, "y"), Row(1, 2, "z")}},
    {"RowOutsideOneAndTwoStoresNothing", "1:3:x\n1:0:y\n1:-1:z\n", {kNothing, kNothing, kNothing}},
    {"ScreenOutsideOneToNineStoresNothing", "10:1:x\n-1:1:y\n", {kNothing, kNothing}},
    {"HugeNumbersDoNotWrapIntoRange",
     "4294967297:1:x\n-4294967295:1:y\n18446744073709551617:1:z\n1:4294967297:x\n"
     "1:-4294967294:y\n",
     {kNothing, kNothing, kNothing, kNothing, kNothing}},
    {"LongLineIsReadInPiecesEachALine",
     "1:1:" + kLongRun + "0:0:cls\n",
     {Row(1, 1, kLongRun), kNothing}},
    {"PieceAfterAFullOneIsATextLineOfItsOwn",
     "1:1:" + kLongRun + "2:2:tail\n",
     {Row(1, 1, kLongRun), Row(2, 2, "tail")}},
    {"LineFeedAfterAFullPieceIsALineOfItsOwn",
     "1:2:" + kLongRun + "\n",
     {Row(1, 2, kLongRun), kNothing}},
};

void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }

class FeedLineTest : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedLineTest, BothReadingsStoreWhatTheLineSays) {
  const FeedCase& c = GetParam();
  SCOPED_TRACE("feed: " + OneLine(c.feed));
  std::vector<Read> reads = RunLcdtext(c.feed);
  ASSERT_EQ(reads.size(), c.stored.size()) << "lcdtext's reads of the feed";
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(Describe(reads[i], i));
    std::vector<Stored> expected;
    if (c.stored[i]) expected.push_back(*c.stored[i]);
    EXPECT_EQ(reads[i].stored, expected) << "stored by lcdtext";
    EXPECT_EQ(LibraryStores(reads[i].line), expected) << "stored as the library reads it";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, FeedLineTest, testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The feeds of the fuzzer's seed corpus and of its regressions, in name order.
std::vector<std::filesystem::path> FuzzFeeds() {
  std::vector<std::filesystem::path> feeds;
  for (const auto& entry : std::filesystem::directory_iterator(FEED_CORPUS_DIR)) {
    if (entry.is_regular_file()) feeds.push_back(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(FEED_REGRESSIONS_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".feed") {
      feeds.push_back(entry.path());
    }
  }
  std::sort(feeds.begin(), feeds.end());
  return feeds;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FeedLineCorpusTest, EveryLineOfTheFuzzersFeedsIsStoredAsLcdtextStoresIt) {
  std::vector<std::filesystem::path> feeds = FuzzFeeds();
  ASSERT_FALSE(feeds.empty()) << "no feed in " << FEED_CORPUS_DIR;
  for (const auto& path : feeds) {
    SCOPED_TRACE(path.string());
    std::string feed = Contents(path);
    std::vector<Read> reads = RunLcdtext(feed);
    EXPECT_EQ(reads.empty(), feed.empty()) << "lcdtext's reads of " << feed.size() << " bytes";
    for (std::size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE(Describe(reads[i], i));
      EXPECT_LE(reads[i].stored.size(), 1u) << "lcdtext stored one line in several rows";
      EXPECT_EQ(LibraryStores(reads[i].line), reads[i].stored)
          << "stored as the library reads it (left) and by lcdtext (right)";
    }
  }
}

}  // namespace
