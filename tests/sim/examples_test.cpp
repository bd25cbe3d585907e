// The example feeds in examples/, run as a user runs them: piped into lcdtext-sim. An example
// that drifts from the feed's rules shows the wrong screen, or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::RunResult;
using testsupport::Visible;
using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string kExamples = std::string(SIM_TEST_SOURCE_DIR) + "/examples";
const std::string kStatusFeed = kExamples + "/status-feed.sh";

RunResult Shell(const std::string& command, const Environment& env = {}) {
  testsupport::RunOptions options;
  options.argv = {"/bin/sh", "-c", command};
  options.stdinPath = "/dev/null";
  options.env = env;
  options.timeoutSeconds = 60;
  return testsupport::Run(options);
}

std::string NodeName() {
  utsname names{};
  uname(&names);
  return names.nodename;
}

TEST(DemoFeed, EndsOnScreenOneAfterTheLockAndUnlock) {
  RunResult run =
      Shell(BuiltProgram("lcdtext-sim") + " --fast --screen < " + testsupport::DemoFeedPath());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testsupport::DemoScreen()) << Visible(run.out);
}

// One round at no interval, on the loopback interface, whose address every machine has.
Environment OneRound(const std::string& probe, const std::string& iface = "lo") {
  return {{"ROUNDS", "1"}, {"INTERVAL", "0"}, {"IFACE", iface}, {"MIIPROBE", probe}};
}

TEST(StatusFeed, WritesHostAndTimeToScreenOneAndAddressAndLinkToScreenTwo) {
  RunResult run = Shell("sh " + kStatusFeed, OneRound("/bin/true"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string host = NodeName().substr(0, 20);
  std::regex expected(
      "1:1:" + std::regex_replace(host, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      "\n1:2:[0-2][0-9]:[0-5][0-9] [A-Z][a-z]{2} [0-3][0-9] [A-Z][a-z]{2}\n"
      "0:1:screen\n2:1:127\\.0\\.0\\.1\n2:2:lo link up\n0:2:screen\n");
  EXPECT_TRUE(std::regex_match(run.out, expected)) << Visible(run.out);
}

// The real miiprobe on an interface of the emulated MII driver, whose PHY's status register
// (register 1) the test chooses: bit 0x0004 is the link status.
class EmulatedPhy {
 public:
  explicit EmulatedPhy(const std::string& status) {
    if (dir_.empty()) return;
    std::ofstream(dir_ + "/phy.conf") << "interface emu0\nregister 1 " << status << "\n";
    std::ofstream(dir_ + "/miiprobe")
        << "#!/bin/sh\nMIIEMU_CONFIG=" << dir_ << "/phy.conf LD_PRELOAD=" << MIIEMU_LIBRARY
        << " exec " << BuiltProgram("miiprobe") << " \"$@\"\n";
    chmod((dir_ + "/miiprobe").c_str(), 0755);
  }
  std::string probe() const { return dir_ + "/miiprobe"; }

 private:
  testsupport::TempDir folder_;
  const std::string& dir_ = folder_.path();
};

TEST(StatusFeed, ShowsTheLinkStateThatTheProbesExitStatusGives) {
  EmulatedPhy linked("0x786d");
  EmulatedPhy unlinked("0x7869");
  struct Case {
    const char* what;
    std::string probe;
    std::string iface;
    std::string screen;
    std::string err = "";  // what the script says on standard error
  };
  const std::vector<Case> cases = {
      {"probe says link", "/bin/true", "lo", "|127.0.0.1           |\n|lo link up          |\n"},
      {"probe says none", "/bin/false", "lo", "|127.0.0.1           |\n|lo no link          |\n"},
      {"no such interface", "/bin/false", "nosuch0",
       "|no address          |\n|nosuch0 no link     |\n"},
      {"miiprobe on the kernel's loopback, which has no PHY", BuiltProgram("miiprobe"), "lo",
       "|127.0.0.1           |\n|lo no link          |\n"},
      {"miiprobe on a PHY with a link", linked.probe(), "emu0",
       "|no address          |\n|emu0 link up        |\n"},
      {"miiprobe on a PHY without one", unlinked.probe(), "emu0",
       "|no address          |\n|emu0 no link        |\n"},
      // Run from the tree as the README's first example does, where no miiprobe is on PATH.
      {"no miiprobe on PATH", "miiprobe", "lo", "|127.0.0.1           |\n|lo no link          |\n",
       "status-feed.sh: miiprobe: not found (set MIIPROBE to its path), so the panel shows "
       "\"lo no link\"\n"},
      {"MIIPROBE names no program", "/nonexistent/miiprobe", "lo",
       "|127.0.0.1           |\n|lo no link          |\n",
       "status-feed.sh: /nonexistent/miiprobe: not found (set MIIPROBE to its path), so the "
       "panel shows \"lo no link\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environment env = OneRound(c.probe, c.iface);
    env.emplace_back("PATH", "/usr/bin:/bin");  // never an installed miiprobe
    RunResult run =
        Shell("sh " + kStatusFeed + " | " + BuiltProgram("lcdtext-sim") + " --fast --screen", env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.screen) << Visible(run.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The pauses, seen through a `sleep` of the test's own first on PATH, which prints what it was
// asked for into the feed: each screen, filled while the other was up, is shown and then left
// up for the interval. No wall clock to race on a busy machine.
TEST(StatusFeed, KeepsEachScreenUpForTheInterval) {
  testsupport::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string stub = dir.path() + "/sleep";
  std::ofstream(stub) << "#!/bin/sh\necho \"sleep $*\"\n";
  ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
  const char* path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  RunResult run = Shell("sh " + kStatusFeed, {{"ROUNDS", "2"},
                                              {"INTERVAL", "7"},
                                              {"IFACE", "lo"},
                                              {"MIIPROBE", "/bin/true"},
                                              {"PATH", dir.path() + ":" + path}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string steps;  // each line's row or command, the sleeps whole
  for (const auto& line : testsupport::Lines(run.out))
    steps +=
        (line.rfind("sleep", 0) == 0 || line.rfind("0:", 0) == 0 ? line : line.substr(0, 4)) + " ";
  const std::string kRound = "1:1: 1:2: 0:1:screen sleep 7 2:1: 2:2: 0:2:screen sleep 7 ";
  EXPECT_EQ(steps, kRound + kRound) << Visible(run.out);
}

// A feed example of the README: a command that pipes feed lines into lcdtext-sim on the
// virtual clock, and what it prints, as the README shows them.
struct ReadmeExample {
  int line;             // where the command begins
  std::string command;  // its lines joined, a "|" at the end of one continuing it
  std::string output;   // the block's lines after it, blank lines left out
};

// The README's indented blocks that begin with a printf or echo of feed lines into
// build/bin/lcdtext-sim --fast and show what it prints.
std::vector<ReadmeExample> ReadmeFeedExamples() {
  std::ifstream readme(std::string(SIM_TEST_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  for (std::string line; std::getline(readme, line);)
    lines.push_back(line);
  std::vector<ReadmeExample> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool opens = lines[i].rfind("    printf '", 0) == 0 || lines[i].rfind("    echo '", 0) == 0;
    if (!opens || (i > 0 && !lines[i - 1].empty())) continue;
    ReadmeExample example{static_cast<int>(i + 1), "", ""};
    std::size_t at = i;
    for (;; ++at) {
      example.command += lines[at].substr(4);
      if (example.command.back() != '|' || at + 1 == lines.size()) break;
      example.command += ' ';
    }
    for (++at; at < lines.size() && (lines[at].empty() || lines[at].rfind("    ", 0) == 0); ++at)
      if (!lines[at].empty()) example.output += lines[at].substr(4) + "\n";
    bool runsTheSimulator =
        example.command.find("build/bin/lcdtext-sim --fast") != std::string::npos;
    if (runsTheSimulator && !example.output.empty()) examples.push_back(example);
    i = at - 1;
  }
  return examples;
}

// Fault guarded against: an example in the README that says what the panel shows while its
// feed does something else (a row only stored, since no screen is shown yet, or a view that
// has changed since). Each runs as the README gives it, with this build's lcdtext-sim; a
// failure shows what it printed.
TEST(Readme, FeedExamplesPrintWhatTheReadmeShows) {
  std::vector<ReadmeExample> examples = ReadmeFeedExamples();
  EXPECT_GE(examples.size(), 3u) << "the lcdtext section's, the dots' and the UTF-8 message's";
  for (const ReadmeExample& example : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(example.line) + ": " + example.command);
    std::string command = std::regex_replace(example.command, std::regex("build/bin/lcdtext-sim"),
                                             BuiltProgram("lcdtext-sim"));
    RunResult run = Shell("(" + command + ") 2>&1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, example.output) << Visible(run.out);
  }
}

}  // namespace
