// The manual pages: lint-clean, with the sections a reader looks for, and the exit statuses
// and messages that the programs really have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capabilities.h"
#include "char_rom.h"
#include "demo.h"
#include "layout.h"
#include "screen.h"
#include "sim_run.h"
#include "temp_dir.h"
#include "utf8.h"

namespace {

using packaging::RunTool;
using testsupport::Visible;
using testsupport::Words;

struct Page {
  std::string source;  // below the source tree, or an absolute path for one the build makes
  std::vector<std::string> sections;  // beyond those of every page of its kind
  std::set<std::string> statuses;     // the EXIT STATUS section's list
  std::vector<std::string> messages;  // each named in DIAGNOSTICS, as the page renders it
};

// The sections of every page of a program (sections 1 and 8), and of a file format's (5).
const std::vector<std::string> kProgramSections = {
    "NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "DIAGNOSTICS", "SEE ALSO"};
const std::vector<std::string> kFormatSections = {"NAME", "SYNOPSIS", "DESCRIPTION", "EXAMPLES",
                                                  "SEE ALSO"};

const Page kPages[] = {
    {"lcdtext/lcdtext.8",
     {"HARDWARE", "PRIVILEGES", "FILES"},
     {"0", "1", "255"},
     {"ioperm: error", "read: error", "not enough memory"}},
    {"miiprobe/miiprobe.8",
     {"PRIVILEGES"},
     {"0", "1", "255"},
     {"SIOCGMIIPHY on interface failed: error", "SIOCGMIIREG on interface failed: error",
      "socket: error", "standard output: error", "No such device", "Operation not supported",
      "Operation not permitted"}},
    {"sim/lcdtext-sim.1",
     {"FILES", "ENVIRONMENT", "SIGNALS"},
     {"2", "3", "4", "5", "6", "7", "127"},
     {"lcdtext-sim: ", "lcdtext-sim: standard output: error", "lcdtext-sim: file: error",
      "lcdtext-sim: record ring: reason",
      "lcdtext-sim: --svg and --qemu-trace name the same file: file and trace",
      "lcdtext-sim: file: line n: not a parallel-port access as QEMU writes one: line"}},
    // The simulator's package's description of the feed, made of lcdtext(8)'s.
    {FEED_PAGE, {}, {}, {}},
};

const Page& kLcdtextPage = kPages[0];
const Page& kMiiprobePage = kPages[1];
const Page& kSimPage = kPages[2];
const Page& kFeedPage = kPages[3];

std::string PagePath(const Page& page) {
  if (page.source.rfind('/', 0) == 0) return page.source;
  return std::string(SOURCE_DIR) + "/" + page.source;
}

bool IsFormatPage(const Page& page) { return page.source.ends_with(".5"); }

// The page as a terminal shows it (an ASCII one, or with "utf8" a UTF-8 one), without the
// overstrikes that make bold and underline.
std::string Rendered(const Page& page, const std::string& terminal = "ascii") {
  auto result = RunTool("mandoc", {"-T" + terminal, "-Owidth=200", PagePath(page)});
  std::string plain;
  for (char c : result.out) {
    if (c == '\b') {
      // The whole character before it, continuation bytes and lead.
      while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80)
        plain.pop_back();
      if (!plain.empty()) plain.pop_back();
      continue;
    }
    plain += c;
  }
  // An overstruck character was "X\bX": the backspace removed the first, the second stays.
  return plain;
}

// The lines of one section: those after its title (at the left margin) until the next title.
std::vector<std::string> Section(const std::string& text, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    bool isTitle = !line.empty() && line[0] != ' ';
    if (isTitle)
      inside = line == title;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

TEST(ManPage, LintsClean) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.source);
    auto result = RunTool("mandoc", {"-Tlint", "-Wwarning", PagePath(page)});
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(result.out + result.err, "");
  }
}

TEST(ManPage, HasTheSectionsAReaderLooksFor) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.source);
    std::string text = Rendered(page);
    std::vector<std::string> wanted = IsFormatPage(page) ? kFormatSections : kProgramSections;
    wanted.insert(wanted.end(), page.sections.begin(), page.sections.end());
    for (const std::string& title : wanted)
      EXPECT_FALSE(Section(text, title).empty()) << "no section " << title;
  }
}

TEST(ManPage, ListsExactlyTheProgramsExitStatuses) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.source);
    std::set<std::string> listed;
    for (const std::string& line : Section(Rendered(page), "EXIT STATUS")) {
      std::string item = Trimmed(line);
      size_t digits = item.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && item[digits] == ' ')
        listed.insert(item.substr(0, digits));
    }
    EXPECT_EQ(listed, page.statuses);
  }
}

TEST(ManPage, ExplainsEveryMessage) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.source);
    std::string diagnostics;
    for (const std::string& line : Section(Rendered(page), "DIAGNOSTICS"))
      diagnostics += Trimmed(line) + "\n";
    for (const std::string& message : page.messages)
      EXPECT_NE(diagnostics.find(message), std::string::npos) << "\"" << message << "\" not in:\n"
                                                              << diagnostics;
  }
}

// A message as lcdtext-sim prints it, or as it passes on lcdtext's, for one of the cases a page
// explains: its standard error without the line feed.
std::string MessageOf(const std::vector<std::string>& options, const std::string& stdinPath,
                      std::function<void()> inChild = {}) {
  std::vector<std::string> fast = {"--fast"};
  fast.insert(fast.end(), options.begin(), options.end());
  testsupport::RunOptions run = testsupport::SimOptions(fast);
  run.stdinPath = stdinPath;
  run.inChild = std::move(inChild);
  std::string err = testsupport::Run(run).err;
  return err.substr(0, err.find('\n'));
}

// What a page quotes of a message is what the program prints, and the page shows it whole. The
// source can mean a message and show less of it: a word that is also a macro's name, such as
// "No", is taken for the macro unless it is escaped.
TEST(ManPage, QuotesTheMessagesAsTheProgramsPrintThem) {
  const std::string demo = testsupport::DemoFeedPath();
  auto toFullDisk = [] {
    int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
    close(full);
  };
  auto reason = [](const std::string& message) {  // after "<program>: <what>: "
    return message.substr(message.rfind(": ") + 2);
  };
  testsupport::TempDir folder;
  const std::string degrees = folder.path() + "/degrees.feed";
  std::ofstream(degrees) << "1:1:25\u00B0C\n";  // in UTF-8, as an editor writes it
  auto told = [](const std::string& message) {  // what the UTF-8 hint tells of the characters
    return message.substr(message.find("byte by byte: ") + 14);
  };
  auto named = [](const std::string& message) {  // before ": <the file's name>"
    return message.substr(0, message.rfind(": "));
  };
  const std::string trace = folder.path() + "/port.log";  // one yet to be made, and left so
  const std::string broken = folder.path() + "/broken.log";
  std::ofstream(broken) << "1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0xzz\n";
  auto why = [](const std::string& message) {  // between the line's number and the line
    std::size_t at = message.find("line 1: "), end = message.find(": 1@");
    if (at == std::string::npos || end == std::string::npos || end < at) return message;
    return message.substr(at + 8, end - at - 8);
  };
  struct Case {
    const Page& page;
    std::string quoted;
    std::string terminal = "ascii";  // "utf8" for a quote beyond ASCII
  };
  const std::vector<Case> cases = {
      {kPages[0], MessageOf({"--deny-ioperm"}, demo)},
      {kPages[0], "ioperm: " + std::string(std::strerror(ENOSYS))},  // a kernel without ioperm
      {kPages[0], MessageOf({}, "/")},                               // "read: Is a directory"
      {kSimPage, reason(MessageOf({"--screen"}, demo, toFullDisk))},
      {kSimPage, reason(MessageOf({"--screen"}, demo, [] { close(STDOUT_FILENO); }))},
      {kSimPage, told(MessageOf({}, degrees)), "utf8"},
      {kSimPage, named(MessageOf({"--qemu-trace", trace, "--vcd", trace}, demo))},
      {kSimPage, why(MessageOf({"--qemu-trace", broken, "--screen"}, demo))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.source + ": " + c.quoted);
    ASSERT_FALSE(c.quoted.empty());
    EXPECT_NE(Words(Rendered(c.page, c.terminal)).find(c.quoted), std::string::npos);
  }
}

// mandoc shows a path whose name it took for punctuation (".Pa .") as "~": no page shows a "~"
// that its source does not hold.
TEST(ManPage, ShowsNoPathWithoutItsName) {
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.source);
    std::string source = testsupport::FileContents(PagePath(page));
    std::string rendered = Rendered(page);
    EXPECT_LE(std::count(rendered.begin(), rendered.end(), '~'),
              std::count(source.begin(), source.end(), '~'));
  }
}

// The FILES sections give each file where the package puts it, under /usr, and where an install
// from source does, under /usr/local: the latter are files that this build installs there.
TEST(ManPage, FilesGiveThePathsOfThePackageAndOfAnInstallFromSource) {
  const std::string kLocal = "/usr/local/";
  auto fromSource =
      packaging::ExpectedFiles(packaging::InstalledLayout("/usr/local", SIM_PKGLIBDIR));
  for (const Page& page : kPages) {
    std::set<std::string> paths;
    for (const std::string& line : Section(Rendered(page), "FILES")) {
      std::istringstream words(line);
      for (std::string word; words >> word;) {
        word = word.substr(0, word.find_last_not_of(".,;") + 1);
        if (word.rfind("/usr/", 0) == 0 && word != "/usr/local") paths.insert(word);
      }
    }
    if (paths.empty()) continue;
    SCOPED_TRACE(page.source);
    for (const std::string& path : paths) {
      if (path.rfind(kLocal, 0) == 0) {
        EXPECT_TRUE(fromSource.count(path)) << path << " is not installed there";
        continue;
      }
      std::string local = kLocal + path.substr(5);
      std::size_t multiarch = local.find("/lib/<multiarch>/");
      if (multiarch != std::string::npos)
        local.erase(multiarch + 4, std::string("<multiarch>/").size());
      EXPECT_TRUE(paths.count(local)) << path << " without " << local;
    }
  }
}

// The reasons miiprobe gives on this machine's kernel, as it runs: for a name no interface
// has, and for the loopback interface, which has no MII, with and without CAP_NET_ADMIN. Each
// is one of the page's diagnostics, and the privilege the refusal names is in PRIVILEGES.
TEST(ManPage, MiiprobesPageExplainsTheReasonsItGivesForEachUser) {
  struct Run {
    const char* interface;
    bool withoutNetAdmin;
  };
  std::vector<Run> runs = {{"nosuchmii0", false}, {"nosuchmii0", true}, {"lo", true}};
  if (testsupport::HasEffectiveCapability(CAP_NET_ADMIN)) runs.push_back({"lo", false});
  std::string text = Rendered(kMiiprobePage);
  std::string diagnostics, privileges;
  for (const std::string& line : Section(text, "DIAGNOSTICS"))
    diagnostics += Trimmed(line) + " ";
  for (const std::string& line : Section(text, "PRIVILEGES"))
    privileges += Trimmed(line) + " ";
  std::set<std::string> reasons;
  for (const Run& run : runs) {
    testsupport::RunOptions options;
    options.argv = {testsupport::BuiltProgram("miiprobe"), run.interface};
    options.stdinPath = "/dev/null";
    if (run.withoutNetAdmin)
      options.inChild = [] { testsupport::DropCapabilityOrExit(CAP_NET_ADMIN); };
    auto result = testsupport::Run(options);
    const std::string prefix = std::string("SIOCGMIIPHY on ") + run.interface + " failed: ";
    ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << Visible(result.err);
    reasons.insert(result.err.substr(prefix.size(), result.err.size() - prefix.size() - 1));
  }
  for (const std::string& reason : reasons)
    EXPECT_NE(diagnostics.find("`" + reason + "'"), std::string::npos) << reason;
  EXPECT_TRUE(reasons.count("Operation not permitted"));
  EXPECT_NE(privileges.find("CAP_NET_ADMIN"), std::string::npos) << privileges;
}

// The page's table of the symbols people look for, against the character generator.
void ExpectSymbolTableOfTheRoms(const Page& page) {
  const std::u32string kSymbols =
      U"\u00B0\u00B5\u03A9\u03C0\u03A3\u221A\u221E\u00F7\u2190\u2192"
      U"\u00A5\u00E4\u00F6\u00FC\u00F1\u2588";
  std::map<char32_t, std::string> rows;  // a symbol's row, after the symbol
  for (const std::string& line : Section(Rendered(page, "utf8"), "DESCRIPTION")) {
    std::istringstream words(line);
    std::string first, rest, word;
    words >> first;
    auto symbol = panel::OnlyCharacter(first);
    if (!symbol || kSymbols.find(*symbol) == std::u32string::npos) continue;
    while (words >> word)
      rest += (rest.empty() ? "" : " ") + word;
    EXPECT_TRUE(rows.emplace(*symbol, rest).second) << "a second row for " << first;
  }
  for (char32_t symbol : kSymbols) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(symbol));
    std::string expected;
    for (panel::Rom rom : {panel::Rom::kA00, panel::Rom::kA02}) {
      char cells[16] = "none";
      if (auto code = panel::RomCode(rom, symbol))
        std::snprintf(cells, sizeof cells, "0x%02X \\%03o", *code, *code);
      expected += (expected.empty() ? "" : " ") + std::string(cells);
    }
    ASSERT_TRUE(rows.count(symbol)) << "no row";
    EXPECT_EQ(rows[symbol], expected);
  }
}

// The table of the symbols people look for, in lcdtext(8) and lcdtext-feed(5): a row for each,
// giving its code in each ROM and the octal escape printf takes for it, or "none" where the
// ROM has no such glyph. The codes must be the character generator's.
TEST(ManPage, LcdtextsSymbolTableGivesTheRomsCodes) {
  for (const Page* page : {&kLcdtextPage, &kFeedPage}) {
    SCOPED_TRACE(page->source);
    ExpectSymbolTableOfTheRoms(*page);
  }
}

// The lines of the DESCRIPTION from the subsection "The feed" on, as a terminal shows them.
std::vector<std::string> FeedsDescription(const Page& page) {
  std::vector<std::string> lines = Section(Rendered(page, "utf8"), "DESCRIPTION");
  auto title = std::find(lines.begin(), lines.end(), "   The feed");
  return std::vector<std::string>(title, lines.end());
}

// Fault guarded against: the simulator's package describes the feed in a page of its own, which
// drifts from lcdtext(8)'s description, or loses part of it. A failure shows the first line
// where the two differ.
TEST(ManPage, FeedsPageDescribesTheFeedAsLcdtextsPageDoes) {
  std::vector<std::string> lcdtexts = FeedsDescription(kLcdtextPage);
  ASSERT_FALSE(lcdtexts.empty()) << "lcdtext(8) has no subsection \"The feed\"";
  std::vector<std::string> feeds = FeedsDescription(kFeedPage);
  for (const char* title : {"   The feed", "   Commands", "   Characters"})
    EXPECT_NE(std::find(feeds.begin(), feeds.end(), title), feeds.end()) << title;
  size_t line = 0;
  while (line < lcdtexts.size() && line < feeds.size() && lcdtexts[line] == feeds[line])
    ++line;
  EXPECT_EQ(line, lcdtexts.size()) << "lcdtext(8) goes on with: " << lcdtexts[line];
  EXPECT_EQ(line, feeds.size()) << "lcdtext-feed(5) goes on with: " << feeds[line];
}

// Fault guarded against: an example that says what the panel shows while its lines do
// something else, such as a row that a fresh lcdtext only stores, since no screen is shown
// yet. Each example's feed lines, made by its printf as the page shows it, run through the
// shipped lcdtext under lcdtext-sim; a failure shows the screen they give.
TEST(ManPage, ExamplesOfTheFeedShowWhatThePagesSay) {
  struct Example {
    const Page& page;
    std::string command;  // as the page shows it: a printf of feed lines, then where they go
    std::string screen;   // what lcdtext-sim --screen prints after those lines
    bool pageShowsScreen;
  };
  const std::string degrees = testsupport::Screen("Outside 21\uFF9FC", "");
  const std::string hello = testsupport::Screen("Hello", "world");
  const std::vector<Example> examples = {
      {kLcdtextPage, "printf '1:1:Hello\\n1:2:world\\n0:1:screen\\n' | lcdtext", hello, false},
      {kLcdtextPage, "printf '1:1:Outside 21\\337C\\n0:1:screen\\n' writes", degrees, false},
      {kLcdtextPage, "printf '1:1:Outside 21\\337C\\n0:1:screen\\n' > /run/lcdtext.feed", degrees,
       false},
      {kFeedPage, "$ printf '1:1:Hello\\n1:2:world\\n0:1:screen\\n' | lcdtext-sim --fast --screen",
       hello, true},
      {kFeedPage,
       "$ printf '2:1:Two\\n1:1:One\\n0:2:lock\\n0:1:screen\\n' | lcdtext-sim --fast --screen",
       testsupport::Screen("Two", ""), true},
      {kFeedPage, "$ printf '1:1:Outside 21\\337C\\n0:1:screen\\n' | lcdtext-sim --fast --screen",
       degrees, true},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.page.source + ": " + example.command);
    std::string page = Words(Rendered(example.page, "utf8"));
    EXPECT_NE(page.find(example.command), std::string::npos) << "the page does not show it";
    if (example.pageShowsScreen) {
      EXPECT_NE(page.find(Words(example.screen)), std::string::npos) << "nor its screen";
    }
    std::string printf = example.command.substr(example.command.find("printf"));
    printf = printf.substr(0, printf.find('\'', printf.find('\'') + 1) + 1);
    auto feed = RunTool("sh", {"-c", printf});
    ASSERT_EQ(feed.status, 0) << feed.err;
    auto shown = packaging::RunSimAt(testsupport::BuiltProgram("lcdtext-sim"),
                                     {"--fast", "--screen"}, feed.out);
    EXPECT_EQ(shown.status, 0) << Visible(shown.err);
    EXPECT_EQ(shown.out, example.screen) << "feed: " << Visible(feed.out);
  }
}

// Every "--name" in the text.
std::set<std::string> OptionNames(const std::string& text) {
  std::set<std::string> names;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    if (end == std::string::npos) end = text.size();
    if (end > at + 2) names.insert(text.substr(at, end - at));
    at = end - 2;
  }
  return names;
}

// lcdtext-sim's options grow with its views: the page must name every one its usage names.
TEST(ManPage, SynopsisOfLcdtextSimNamesEveryOptionItTakes) {
  auto result = testsupport::RunSim({"--no-such-option"});
  ASSERT_EQ(result.status, 2) << Visible(result.err);
  std::string synopsis;
  for (const std::string& line : Section(Rendered(kSimPage), "SYNOPSIS"))
    synopsis += line;
  std::set<std::string> taken = OptionNames(result.err.substr(result.err.find("usage:")));
  EXPECT_FALSE(taken.empty()) << Visible(result.err);
  EXPECT_EQ(OptionNames(synopsis), taken) << synopsis;
}

}  // namespace
