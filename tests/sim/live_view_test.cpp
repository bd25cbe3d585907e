// lcdtext-sim on a terminal, seen as a person sees it: run in tmux and read back from the
// pane. A drawing that does not track the panel shows stale rows; one that does not hand
// the terminal back leaves the cursor hidden or the shell's next output coloured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "braille_dots.h"
#include "demo.h"
#include "run_program.h"
#include "tmux_pane.h"
#include "trace_lines.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::FileContents;
using testsupport::Lines;
using testsupport::RunResult;
using testsupport::Visible;

const std::string kDemo = testsupport::DemoFeedPath();

using simtest::Environment;
using simtest::kBottomRow;
using simtest::kTopRow;
using simtest::Launch;
using simtest::Pane;

TEST_F(Pane, DrawsThePanelInPlaceWithItsStatusAndRestoresTheTerminalAtTheEnd) {
  std::string sim = BuiltProgram("lcdtext-sim");
  auto trace = Launch({sim, "--fast", "--trace"}, kDemo);
  std::size_t latched = Lines(trace.out).size();

  Start(sim + " --speed 50 < " + kDemo);
  ASSERT_TRUE(WaitFor("EXIT=")) << Screen();
  ExpectPanelThenRestoredShell({"EXIT=0"});
  std::vector<std::string> lines = Lines(Screen());
  EXPECT_EQ(lines[0], "┌──────────────────────┐");
  EXPECT_EQ(lines[3], "└──────────────────────┘");
  std::string counted = "   " + std::to_string(latched) + " cycles   ";
  EXPECT_NE(lines[4].find(" s" + counted + "Entry mode: increment, no shift"), std::string::npos)
      << "elapsed time, the bytes latched and the last one in words: " << lines[4];
}

// A FIFO with a feed in it, kept open for writing, so that the program reads it all and then
// waits for more.
class FeedHeldOpen {
 public:
  FeedHeldOpen(const std::string& path, const std::string& feed) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = open(path.c_str(), O_RDWR);  // on Linux, opening a FIFO read-write never blocks
    if (fd_ >= 0 && write(fd_, feed.data(), feed.size()) != static_cast<ssize_t>(feed.size()))
      fd_ = -1;
  }
  ~FeedHeldOpen() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

TEST_F(Pane, RestoresTheTerminalWhenCtrlCOrATerminationRequestStopsTheRun) {
  std::string sim = BuiltProgram("lcdtext-sim");
  std::size_t latched = Lines(Launch({sim, "--fast", "--trace"}, kDemo).out).size();
  std::string pidFile = dir_ + "/sim.pid";
  auto signal = [&](int number) {
    std::ifstream pid(pidFile);
    pid_t simPid = 0;
    ASSERT_TRUE(pid >> simPid) << "no " << pidFile;
    ASSERT_EQ(kill(simPid, number), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> stop;
    std::vector<std::string> report;  // what the shell says once lcdtext-sim has ended
  };
  const std::vector<Case> cases = {
      {"Ctrl-C",
       [&] {
         Tmux({"send-keys", "C-c"});
       },
       {"EXIT=130"}},
      // lcdtext-sim ends by the signal too, and the shell says so as for any program.
      {"SIGTERM to lcdtext-sim", [&] { signal(SIGTERM); }, {"Terminated", "EXIT=143"}},
      // kill -INT to lcdtext-sim alone, not to the terminal's whole process group.
      {"SIGINT to lcdtext-sim", [&] { signal(SIGINT); }, {"EXIT=130"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fifo = dir_ + "/feed" + std::to_string(server_);
    FeedHeldOpen feed(fifo, testsupport::DemoFeed());
    ASSERT_TRUE(feed.ok()) << fifo;
    Start("sh -c 'echo $$ > " + pidFile + "; exec " + sim + " --speed 50' < " + fifo);
    ASSERT_TRUE(WaitFor(" " + std::to_string(latched) + " cycles")) << Screen();
    EXPECT_EQ(Show("#{cursor_flag}"), "0") << "the cursor is hidden while the panel is drawn";
    c.stop();
    ASSERT_TRUE(WaitFor("EXIT=")) << Screen();
    ExpectPanelThenRestoredShell(c.report);
  }
}

// A cell of a line that capture-pane -e gave: its text and whether it is underlined.
struct ShownCell {
  std::string text;
  bool underlined = false;
};

std::vector<ShownCell> Cells(const std::string& line) {
  std::vector<ShownCell> cells;
  bool underlined = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = line.find_first_of("ABCDHJKm", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::stringstream parameters(line.substr(i + 2, end - i - 2));
        std::string p;
        if (end == i + 2) underlined = false;
        while (std::getline(parameters, p, ';')) {
          if (p == "0" || p == "24") underlined = false;
          if (p == "4") underlined = true;
        }
      }
      i = end + 1;
      continue;
    }
    auto lead = static_cast<unsigned char>(line[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back({line.substr(i, length), underlined});
    i += length;
  }
  return cells;
}

// Port writes for the emulator's own test program (lcdtext leaves cursor and blink off):
// each byte on the data lines, then a pulse on E; control 0xC7 gives RS low, 0xC6 RS high.
std::string PortScript(const std::vector<int>& instructions, const std::string& data) {
  std::string script = "ioperm 0x378 3\nusleep 10000\n";  // the panel's internal reset first
  auto cycle = [&](int byte, int control) {
    script += "out 0x378 " + std::to_string(byte) + "\nout 0x37a " + std::to_string(control) +
              "\nusleep 2000\nout 0x37a " + std::to_string(control & ~0x04) + "\nusleep 2000\n";
  };
  for (int instruction : instructions)
    cycle(instruction, 0xC7);
  for (char c : data)
    cycle(static_cast<unsigned char>(c), 0xC6);
  return script;
}

TEST_F(Pane, UnderlinesTheCursorAndBlinksItsCellWhenTheControllerHasThemOn) {
  std::string fifo = dir_ + "/ports";
  FeedHeldOpen script(fifo, PortScript({0x38, 0x0F}, "A"));
  ASSERT_TRUE(script.ok());
  Start("LCDTEXT_SIM_PROGRAM=" SIM_TEST_PORTTOOL " " + BuiltProgram("lcdtext-sim") + " < " + fifo);
  ASSERT_TRUE(WaitFor("│ A")) << Screen();
  bool sawCursor = false, sawLitCell = false;
  // Both phases come within a second; the deadline is for a fault, never met on a busy machine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(sawCursor && sawLitCell) && std::chrono::steady_clock::now() < deadline) {
    std::vector<ShownCell> row = Cells(Lines(Screen(true)).at(1));
    ASSERT_GE(row.size(), 4u);
    EXPECT_EQ(row[2].text, "A");
    EXPECT_FALSE(row[2].underlined) << "only the cursor's cell is underlined";
    const ShownCell& cell = row[3];  // after the bezel, the margin and the A
    if (cell.text == " " && cell.underlined) sawCursor = true;
    if (cell.text == "█") sawLitCell = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(sawCursor) << "the underline cursor in the blink's dark phase";
  EXPECT_TRUE(sawLitCell) << "all dots on in its lit phase";
}

// A feed typed on the terminal itself: the drawing keeps its place while the typing, echoed
// under it, scrolls, with room for a few lines even when it starts near the bottom; at the end
// the whole screen scrolls again.
TEST_F(Pane, KeepsThePanelInPlaceAboveAFeedTypedOnTheSameTerminal) {
  struct Case {
    const char* what;
    std::string before;  // what the shell prints before lcdtext-sim starts
    std::string above;   // the line just above the drawing
  };
  const std::vector<Case> cases = {
      {"at the top", "", ""},
      {"near the bottom", "seq 20; ", "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.before + BuiltProgram("lcdtext-sim") + " --fast");
    ASSERT_TRUE(WaitFor("display off")) << Screen();
    Tmux({"send-keys", "1:1:Hello typed", "Enter", "0:1:screen", "Enter"});
    ASSERT_TRUE(WaitFor("│ Hello typed          │")) << Screen();
    for (int i = 1; i <= 30; ++i)
      Tmux({"send-keys", "9:1:line " + std::to_string(i), "Enter"});
    ASSERT_TRUE(WaitFor("9:1:line 30")) << Screen();
    std::vector<std::string> lines = Lines(Screen());
    auto top = static_cast<std::size_t>(
        std::find(lines.begin(), lines.end(), "┌──────────────────────┐") - lines.begin());
    ASSERT_LE(top + 5 + 8, 24u) << "room for 8 lines of typing under it: " << Screen();
    EXPECT_EQ(top == 0 ? "" : lines[top - 1], c.above) << Screen();
    EXPECT_EQ(lines[top + 1], "│ Hello typed          │") << Screen();
    EXPECT_EQ(lines[top + 3], "└──────────────────────┘") << Screen();
    EXPECT_EQ(lines[top + 5].rfind("9:1:line ", 0), 0u) << "the typing scrolled under it";
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();  // the line the cursor waits on
    EXPECT_EQ(lines.back(), "9:1:line 30") << Screen();
    EXPECT_EQ(Show("#{cursor_flag}"), "1") << "the cursor shows where the typing goes";
    Tmux({"send-keys", "C-d"});
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    EXPECT_EQ(Show("#{scroll_region_upper} #{scroll_region_lower}"), "0 23")
        << "the whole screen scrolls again";
    EXPECT_EQ(Show("#{cursor_flag}"), "1");
  }
}

// lcdtext's own messages go to standard error: on the terminal of the drawing they come out
// under it, not written over it; elsewhere (2>file) they go there, and none is on the terminal.
TEST_F(Pane, ShowsTheProgramsErrorsBelowThePanelOrSendsThemWhereStandardErrorGoes) {
  struct Case {
    std::string arguments;
    std::string message;
    bool toFile;  // standard error goes to a file
  };
  const std::vector<Case> cases = {
      {"--deny-ioperm < " + kDemo, "ioperm: Operation not permitted", false},
      {"< /", "read: Is a directory", false},
      {"--deny-ioperm < " + kDemo, "ioperm: Operation not permitted", true},
      {"< /", "read: Is a directory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + (c.toFile ? " 2> file" : ""));
    std::string errors = dir_ + "/errors" + std::to_string(server_);
    Start(BuiltProgram("lcdtext-sim") + " " + c.arguments + (c.toFile ? " 2> " + errors : ""));
    ASSERT_TRUE(WaitFor("EXIT=")) << Screen();
    std::vector<std::string> lines = Lines(Screen());
    ASSERT_GE(lines.size(), 6u) << Screen();
    EXPECT_EQ(lines[0], "┌─ display off ────────┐") << "the panel was never switched on";
    EXPECT_NE(lines[4].find(" s   0 cycles"), std::string::npos) << Screen();
    std::vector<std::string> below = {c.message, "EXIT=1"};
    if (c.toFile) below = {"EXIT=1"};
    for (std::size_t i = 0; i < below.size(); ++i)
      EXPECT_EQ(lines.at(5 + i), below[i]) << Screen();
    EXPECT_EQ(FileContents(errors), c.toFile ? c.message + "\n" : "");
    EXPECT_EQ(Show("#{cursor_flag}"), "1");
  }
}

// A feed typed or pasted before lcdtext-sim is ready reaches lcdtext with what is typed after
// it. The live panel asks the terminal where its cursor is, and the answer comes on the
// terminal's input behind the typing: none of the typing may be taken for a part of it.
TEST_F(Pane, PassesOnAFeedTypedAheadWithWhatIsTypedAfter) {
  struct Case {
    const char* what;
    std::vector<std::string> ahead;  // keys sent before lcdtext-sim starts
    std::vector<std::string> after;  // keys sent once it shows the panel
    std::string row;                 // the top row then
  };
  const std::vector<Case> cases = {
      {"whole lines",
       {"1:1:ahead", "Enter", "0:1:screen", "Enter"},
       {},
       "│ ahead                │"},
      {"a line begun ahead",
       {"0:1:screen", "Enter", "1:1:be"},
       {"gun", "Enter"},
       "│ begun                │"},
      // The answer ends in an R too.
      {"a line with an R",
       {"1:1:Ready", "Enter", "0:1:screen", "Enter"},
       {},
       "│ Ready                │"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string go = dir_ + "/go" + std::to_string(server_);
    Start("while [ ! -e " + go + " ]; do sleep 0.05; done; " + BuiltProgram("lcdtext-sim") +
          " --speed 20");
    std::vector<std::string> keys = {"send-keys"};
    keys.insert(keys.end(), c.ahead.begin(), c.ahead.end());
    Tmux(keys);
    std::string lastTyped = c.ahead.back() == "Enter" ? c.ahead.end()[-2] : c.ahead.back();
    ASSERT_TRUE(WaitFor(lastTyped)) << "the terminal echoes the typing: " << Screen();
    std::ofstream{go};
    ASSERT_TRUE(WaitFor("┌")) << Screen();
    if (!c.after.empty()) {
      keys = {"send-keys"};
      keys.insert(keys.end(), c.after.begin(), c.after.end());
      Tmux(keys);
    }
    EXPECT_TRUE(WaitFor(c.row)) << Screen();
    Tmux({"send-keys", "C-d"});
    EXPECT_TRUE(WaitFor("EXIT=0")) << Screen();
  }
}

// Keys sent in one burst with the command (tmux send-keys, expect, a paste) arrive while the
// shell's line editor holds the terminal, with ICRNL, ICANON and ECHO off: they wait in its
// queue as typed, each Enter a carriage return, and the terminal never showed them. They are
// taken as the terminal would have taken them under the settings the shell gives back, and
// shown under the drawing. Taken as they came, "1:1:Hello\r0:1:screen\r" is one line with no
// end, the panel stays "display off", and nothing of the typing shows.
TEST_F(Pane, TakesKeysSentInOneBurstWithTheCommandAsTheTerminalWould) {
  struct Case {
    const char* what;
    std::string stty;                // the terminal's settings, which the shell gives back
    std::vector<std::string> keys;   // sent with the command and its Enter, in one go
    std::vector<std::string> after;  // sent once the panel is drawn
    std::string top;                 // the drawing's first two lines once the run has ended
    std::vector<std::string> shown;  // the lines under the drawing, up to the shell's next prompt
                                     // at most; none: not looked at
    std::vector<std::string> end;    // the keys that end the run then, if the typing has not
  };
  const std::string on = "┌──────────────────────┐\n│ Hello                │";
  const std::vector<Case> cases = {
      {"two lines, each ended by Enter",
       "",
       {"1:1:Hello", "Enter", "0:1:screen", "Enter"},
       {},
       on,
       {"1:1:Hello", "0:1:screen"},
       {"C-d"}},
      {"a line begun in the burst and ended after it",
       "",
       {"0:1:screen", "Enter", "1:1:Hel"},
       {"lo", "Enter"},
       on,
       {"0:1:screen", "1:1:Hello"},
       {"C-d"}},
      {"a character erased, a line killed",
       "",
       {"1:1:Hel\xc2\xb0", "BSpace", "lo", "Enter", "1:2:wrong", "C-u", "1:2:there", "Enter",
        "0:1:screen", "Enter"},
       {},
       on,
       {"1:1:Hello", "1:2:there", "0:1:screen"},
       {"C-d"}},
      {"Ctrl-D at the start of a line ends the typing",
       "",
       {"1:1:Hello", "Enter", "0:1:screen", "Enter", "C-d"},
       {},
       on,
       {"1:1:Hello", "0:1:screen"},
       {}},
      {"echo off: taken, not shown",
       "-echo",
       {"1:1:Hello", "Enter", "0:1:screen", "Enter"},
       {},
       on,
       {"ready>"},
       {"C-d"}},
      // Without ICRNL an Enter is a carriage return, which ends no line: one line, ended by the
      // end of the typing, that stores "Hello\r0:1:screen\r" and selects no screen.
      {"icrnl off: the carriage returns stay",
       "-icrnl",
       {"1:1:Hello", "Enter", "0:1:screen", "Enter"},
       {},
       "┌──────────────────────┐\n│                      │",
       {},
       {"C-d"}},
  };
  auto prompts = [](const std::string& screen) {
    std::size_t count = 0;
    for (std::size_t at = screen.find("ready>"); at != std::string::npos;
         at = screen.find("ready>", at + 1))
      ++count;
    return count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string setUp = c.stty.empty() ? "" : "stty " + c.stty + "; ";
    Start(setUp + "PS1='ready> ' exec bash --norc --noprofile -i");
    ASSERT_TRUE(WaitFor("ready>")) << Screen();
    std::vector<std::string> keys = {"send-keys", BuiltProgram("lcdtext-sim") + " --speed 20",
                                     "Enter"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Tmux(keys);
    ASSERT_TRUE(WaitFor("┌")) << Screen();
    auto send = [&](const std::vector<std::string>& more) {
      std::vector<std::string> sent = {"send-keys"};
      sent.insert(sent.end(), more.begin(), more.end());
      Tmux(sent);
    };
    if (!c.after.empty()) send(c.after);
    if (!c.end.empty()) {
      ASSERT_TRUE(
          WaitFor(c.shown.empty() || c.shown.back() == "ready>" ? "cycles" : c.shown.back()))
          << Screen();
      send(c.end);
    }
    ASSERT_TRUE(WaitUntil([&](const std::string& screen) { return prompts(screen) == 2; }, 30))
        << "lcdtext-sim has ended and the shell asks again: " << Screen();
    std::vector<std::string> lines = Lines(Screen());
    auto top = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("┌", 0) == 0; });
    ASSERT_NE(top, lines.end()) << Screen();
    EXPECT_EQ(top[0] + "\n" + top[1], c.top) << Screen();
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(top[5 + static_cast<long>(i)], c.shown[i]) << Screen();
  }
}

// Typing on the terminal of the drawing scrolls in the lines below it, which terminals make a
// scrolling region only when there are two of them at least: the drawing then needs 7 lines,
// not 6. A terminal smaller than that gets the final screen at the end, as one too small for
// the drawing does; one that shrinks below it during the run gets the line that says so.
TEST_F(Pane, KeepsTheDrawingWholeAboveTheTypingOrLeavesItOut) {
  const std::vector<std::string> drawn = {"┌──────────────────────┐", "│ Hello typed          │",
                                          "│                      │", "└──────────────────────┘"};
  struct Case {
    int rows;
    int shrinkTo;                   // rows the terminal has after the typing, 60 columns wide
    std::vector<std::string> top;   // the pane's first lines then; none: no drawing at all
    std::vector<std::string> last;  // its last lines once the run has ended
  };
  const std::vector<Case> cases = {
      {7, 0, drawn, {"9:1:d", "EXIT=0"}},
      {6, 0, {}, {"|Hello typed         |", "|                    |", "EXIT=0"}},
      {7, 6, {"Terminal too small for the panel (24x7 needed)"}, {"EXIT=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, then " + std::to_string(c.shrinkTo));
    Start(BuiltProgram("lcdtext-sim") + " --fast", {}, 24, c.rows);
    if (!c.top.empty()) {
      ASSERT_TRUE(WaitFor("display off")) << Screen();
    }
    Tmux({"send-keys", "1:1:Hello typed", "Enter", "0:1:screen", "Enter"});
    for (const char* line : {"9:1:a", "9:1:b", "9:1:c", "9:1:d"})
      Tmux({"send-keys", line, "Enter"});
    ASSERT_TRUE(WaitFor("9:1:d")) << Screen();
    if (c.shrinkTo != 0) {
      Tmux({"resize-window", "-x", "60", "-y", std::to_string(c.shrinkTo)});
      ASSERT_TRUE(WaitFor("Terminal too small")) << Screen();
    } else if (!c.top.empty()) {
      ASSERT_TRUE(WaitFor(c.top[1])) << Screen();
    }
    std::vector<std::string> lines = Lines(Screen());
    ASSERT_GE(lines.size(), c.top.size()) << Screen();
    for (std::size_t i = 0; i < c.top.size(); ++i)
      EXPECT_EQ(lines[i], c.top[i]) << Screen();
    for (const std::string& line : lines) {
      bool bezel = line.rfind("┌", 0) == 0 || line.rfind("│", 0) == 0 || line.rfind("└", 0) == 0;
      EXPECT_TRUE(!bezel || !c.top.empty()) << "no drawing at all: " << Screen();
    }
    Tmux({"send-keys", "C-d"});
    ASSERT_TRUE(WaitFor("EXIT=")) << Screen();
    lines = Lines(Screen());
    while (!lines.empty() && lines.back().empty())
      lines.pop_back();
    ASSERT_GE(lines.size(), c.last.size()) << Screen();
    std::vector<std::string> last(lines.end() - static_cast<long>(c.last.size()), lines.end());
    EXPECT_EQ(last, c.last) << Screen();
  }
}

TEST_F(Pane, ShowsEachCellAsTheChosenRomsLookAlikeInOneColumn) {
  std::string feed = dir_ + "/rom.feed";
  // In A00 0x5C is the yen sign, 0x7E and 0x7F arrows, then katakana, alpha and mu; the kanji
  // 0xFC is two columns wide in a terminal and shows as '?', so the row keeps its 20 cells.
  // A02 has ASCII up to 0x7E, a house at 0x7F, and Latin-1's letters and signs above.
  std::ofstream(feed) << "1:1:Yen \\ ~\x7f \xb1\xb2 \xe0\xe4 \xfc|\n0:1:screen\n";
  struct Case {
    const char* options;
    std::string row;
  };
  for (const Case& c :
       {Case{"", "│ Yen ¥ →← ｱｲ αμ ?|    │"}, Case{"--rom a00", "│ Yen ¥ →← ｱｲ αμ ?|    │"},
        Case{"--rom a02", "│ Yen \\ ~⌂ ±² àä ü|    │"}}) {
    SCOPED_TRACE(c.options);
    Start(BuiltProgram("lcdtext-sim") + " --fast " + c.options + " < " + feed);
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    EXPECT_EQ(Lines(Screen()).at(1), c.row) << Visible(Lines(Screen()).at(1));
  }
}

// --dots on a terminal: the cells' dots in braille, dot for dot those --dots prints off a
// terminal; on one too narrow for them, the text form, whose bezel says what the dots need.
TEST_F(Pane, DrawsTheDotsFormWhereItFitsAndTheTextFormWithAWordWhereNot) {
  std::string sim = BuiltProgram("lcdtext-sim");
  struct Case {
    std::string options;
    int columns;
    bool dots;
  };
  for (const Case& c :
       {Case{"--dots", 80, true}, Case{"--dots --rom a02", 64, true}, Case{"--dots", 63, false}}) {
    SCOPED_TRACE(c.options + " on " + std::to_string(c.columns) + " columns");
    Start(sim + " --fast " + c.options + " < " + kDemo, {}, c.columns);
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    std::vector<std::string> lines = Lines(Screen());
    if (!c.dots) {
      ASSERT_GE(lines.size(), 6u) << Screen();
      EXPECT_EQ(lines[1], kTopRow);
      EXPECT_EQ(lines[2], kBottomRow);
      EXPECT_EQ(lines[3], "└─ dots need 64x9 ─────┘");
      EXPECT_EQ(lines[5], "EXIT=0");
      continue;
    }
    std::istringstream words(c.options);
    std::vector<std::string> printing = {sim, "--fast"};
    for (std::string word; words >> word;)
      printing.push_back(word);
    std::vector<std::string> printed = Lines(Launch(printing, kDemo).out);
    ASSERT_EQ(printed.size(), 17u);
    ASSERT_GE(lines.size(), 9u) << Screen();
    EXPECT_EQ(testsupport::DotsFromBraille({lines.begin() + 1, lines.begin() + 6}), printed)
        << Screen();
    EXPECT_EQ(lines[6].rfind("└──", 0), 0u) << lines[6];
    EXPECT_NE(lines[7].find(" cycles   Entry mode: increment, no shift"), std::string::npos);
    EXPECT_EQ(lines[8], "EXIT=0") << Screen();
  }
}

TEST_F(Pane, ColoursTheGlassUnlessNoColorIsSet) {
  struct Case {
    const char* noColor;
    bool coloured;
  };
  for (const Case& c : {Case{"", true}, Case{"1", false}}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + c.noColor);
    Start("NO_COLOR=" + std::string(c.noColor) + " " + BuiltProgram("lcdtext-sim") + " --fast < " +
          kDemo);
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    std::string row = Lines(Screen(true)).at(1);
    bool coloured =
        row.find("\x1b[38;5;") != std::string::npos || row.find("\x1b[48;5;") != std::string::npos;
    EXPECT_EQ(coloured, c.coloured) << Visible(row);
    EXPECT_EQ(Lines(Screen()).at(1), kTopRow);
  }
}

// The status line stops short of the terminal's edge, where one of its items ends: never in
// a word or in a setting (the demo's last instruction is "Entry mode: increment, no shift").
TEST_F(Pane, CutsTheStatusLineToANarrowTerminalAndPrintsTheScreenOnOneTooNarrow) {
  struct Case {
    int columns;
    std::vector<std::string> top;  // the pane's first lines once the run has ended
    std::string statusEnd;         // how the status line ends; "": no live drawing
  };
  const std::vector<std::string> drawing = {"┌──────────────────────┐", kTopRow, kBottomRow,
                                            "└──────────────────────┘"};
  const std::vector<Case> cases = {
      {80, drawing, "   146 cycles   Entry mode: increment, no shift"},
      {50, drawing, "   146 cycles   Entry mode: increment,"},
      {40, drawing, "   146 cycles   Entry mode:"},
      {30, drawing, "   146 cycles"},
      {23, {"|Hello from lcdtext  |", "|2x20 HD44780 panel  |", "EXIT=0"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    Start(BuiltProgram("lcdtext-sim") + " --fast < " + kDemo, {}, c.columns);
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    std::vector<std::string> lines = Lines(Screen());
    ASSERT_GE(lines.size(), c.top.size());
    for (std::size_t i = 0; i < c.top.size(); ++i)
      EXPECT_EQ(lines[i], c.top[i]) << Screen();
    if (!c.statusEnd.empty()) {
      EXPECT_LT(lines[4].size(), static_cast<std::size_t>(c.columns)) << "stops short of the edge";
      EXPECT_TRUE(lines[4].ends_with(c.statusEnd)) << lines[4];
      EXPECT_EQ(lines[5], "EXIT=0") << Screen();
    }
  }
}

// SIGWINCH: the panel is drawn anew at the top for the terminal's new size, growing or
// shrinking, with nothing of the old drawing left; below the drawing's size one line says
// so, and the panel comes back when there is room again. A drawing that does not follow
// leaves its old lines torn or wrapped, or a second copy of the panel.
TEST_F(Pane, RedrawsThePanelWhenTheTerminalChangesSize) {
  std::string fifo = dir_ + "/feed";
  FeedHeldOpen feed(fifo, testsupport::DemoFeed());  // the run stays, waiting for more
  ASSERT_TRUE(feed.ok());
  Start(BuiltProgram("lcdtext-sim") + " --fast < " + fifo);
  ASSERT_TRUE(WaitFor(kBottomRow)) << Screen();
  struct Size {
    int columns, rows;
    bool fits;  // 24x6 at least: the bezel, and a line below it for the cursor
  };
  for (Size size : {Size{40, 12, true}, Size{20, 10, false}, Size{100, 30, true},
                    Size{30, 5, false}, Size{24, 6, true}, Size{80, 24, true}}) {
    std::string shown = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    SCOPED_TRACE(shown);
    ASSERT_EQ(
        Tmux({"resize-window", "-x", std::to_string(size.columns), "-y", std::to_string(size.rows)})
            .status,
        0);
    // The whole new drawing, however long a busy machine takes to show it; then nothing more.
    std::string first = size.fits ? "┌──────────────────────┐" : "Terminal too small";
    ASSERT_TRUE(WaitUntil([&](const std::string& screen) {
      std::vector<std::string> lines = Lines(screen);
      if (Show("#{window_width}x#{window_height}") != shown || lines.empty() ||
          lines[0].rfind(first, 0) != 0)
        return false;
      return !size.fits || (lines.size() >= 5 && lines[2] == kBottomRow &&
                            lines[4].find(" cycles") != std::string::npos);
    })) << Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> lines = Lines(Screen());
    std::size_t used = size.fits ? 5 : 1;
    ASSERT_GE(lines.size(), used) << Screen();
    if (size.fits) {
      EXPECT_EQ(lines[1], kTopRow);
      EXPECT_EQ(lines[2], kBottomRow);
      EXPECT_EQ(lines[3], "└──────────────────────┘");
      EXPECT_TRUE(lines[4].rfind(" 5.", 0) == 0 && lines[4].find(" cycles") != std::string::npos)
          << lines[4];
    }
    EXPECT_LT(lines[used - 1].size(), static_cast<std::size_t>(size.columns))
        << "the status line or the message stops short of the edge: " << lines[used - 1];
    for (std::size_t i = used; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], "") << "line " << i << " of\n" << Screen();
  }
  Tmux({"send-keys", "C-c"});
  ASSERT_TRUE(WaitFor("EXIT=130")) << Screen();
  EXPECT_EQ(Show("#{cursor_flag}"), "1");
}

TEST(NotATerminal, PrintsTheFinalScreenAsScreenDoes) {
  std::string sim = BuiltProgram("lcdtext-sim");
  auto plain = Launch({sim, "--fast"}, kDemo);
  auto screen = Launch({sim, "--fast", "--screen"}, kDemo);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, testsupport::DemoScreen()) << Visible(plain.out);
  EXPECT_EQ(plain.out, screen.out);
}

// --speed N runs the panel's clock N times faster than the real one. Checked against that
// clock, not against a wall-clock limit that a busy machine could miss: every latch comes at
// or after its time on the virtual clock of --fast (a sleep never ends early); over the whole
// run, start-up and end included, the panel's clock ran more than N/4 times as fast as the
// wall clock, and never more than N times; and the run took less time than the panel's real
// pace ever could. The feed is the demo six times over, about 35 s at the real pace.
TEST(Speed, RunsThePanelsClockTheGivenTimesFasterThanTheRealOne) {
  std::string sim = BuiltProgram("lcdtext-sim");
  testsupport::RunOptions run;
  for (int i = 0; i < 6; ++i)
    run.input += testsupport::DemoFeed();
  run.timeoutSeconds = 120;
  run.argv = {sim, "--fast", "--trace"};
  auto fast = testsupport::Run(run);
  ASSERT_EQ(fast.status, 0) << fast.err;
  auto onVirtualClock = testsupport::Latches(fast.out);
  ASSERT_FALSE(onVirtualClock.empty());
  double realPaceSeconds = static_cast<double>(onVirtualClock.back().time) / 1e6;

  constexpr int kSpeed = 20;
  run.argv = {sim, "--speed", std::to_string(kSpeed), "--trace"};
  auto start = std::chrono::steady_clock::now();
  auto sped = testsupport::Run(run);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(sped.status, 0) << sped.err;
  auto latches = testsupport::Latches(sped.out);
  ASSERT_EQ(latches.size(), onVirtualClock.size());
  for (std::size_t i = 0; i < latches.size(); ++i) {
    SCOPED_TRACE("latch " + std::to_string(i + 1));
    ASSERT_EQ(panel::LatchText(latches[i]), panel::LatchText(onVirtualClock[i]));
    ASSERT_GE(latches[i].time, onVirtualClock[i].time) << "before its time";
  }

  double panelSeconds = static_cast<double>(latches.back().time) / 1e6;
  EXPECT_LE(panelSeconds, kSpeed * seconds)
      << "the panel's clock ran more than " << kSpeed << " times the wall clock";
  EXPECT_GT(panelSeconds, kSpeed / 4.0 * seconds)
      << "the panel's clock ran at only " << panelSeconds / seconds << " times the wall clock";
  EXPECT_LT(seconds, realPaceSeconds) << "no faster than the real pace";
}

TEST(Options, RefusesAPaceOrAFileThatCannotBeUsed) {
  std::string sim = BuiltProgram("lcdtext-sim");
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--speed"},
                                             {"--speed", "0"},
                                             {"--speed", "-3"},
                                             {"--speed", "x"},
                                             {"--speed=2.5"},
                                             {"--svg"},
                                             {"--vcd="},
                                             {"--animation"},
                                             {"--animation="},
                                             {"--fast", "--speed", "10"}}) {
    std::vector<std::string> argv = {sim};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SCOPED_TRACE(argv.back());
    auto run = Launch(argv, "/dev/null");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("lcdtext-sim: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A refused value is named in the message, so that the user sees what was read: a message that
// names the option instead ("...: --control") hides a value mistyped or cut by the shell.
TEST(Options, NamesTheValueThatWasRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // the first line on standard error, after "lcdtext-sim: "
  };
  const std::string control = "--control needs a byte, such as 0xC0";
  const std::string speed = "--speed needs a whole number of times the real pace, such as 10";
  const std::string rom = "--rom needs the character generator, a00 or a02";
  const std::vector<Case> cases = {
      {{"--control", "0x1FF"}, control + ": 0x1FF"},
      {{"--control=256"}, control + ": 256"},
      {{"--control", "-1"}, control + ": -1"},
      {{"--speed", "2.5"}, speed + ": 2.5"},
      {{"--speed=0"}, speed + ": 0"},
      {{"--rom", "A02"}, rom + ": A02"},
      {{"--rom=a01"}, rom + ": a01"},
      // No value at all, or an empty one: there is nothing to name.
      {{"--control"}, control},
      {{"--speed="}, speed},
      {{"--rom"}, rom},
  };
  std::string sim = BuiltProgram("lcdtext-sim");
  for (const Case& c : cases) {
    std::vector<std::string> argv = {sim};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(argv.back());
    auto run = Launch(argv, "/dev/null");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Lines(run.err).at(0), "lcdtext-sim: " + c.said);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
