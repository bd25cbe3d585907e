// Faults guarded against: lcdtext's driver running a write cycle other than the wiring needs
// (the byte not on the data lines before E rises, the control register not read afresh, RS or
// R/W on the wrong bit or not in the write that raises E, bits 3 to 7 of the control register
// not kept as the port had them at power-on), waits other than 20 ms between the edges of E,
// and port ranges asked for other than the two it uses. A failure names the first cycle that
// differs, with its port accesses as lcdtext-sim --fast --io records them, or shows another
// list of ioperm calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expected_trace.h"
#include "sim_run.h"
#include "temp_dir.h"
#include "trace_lines.h"

namespace lcdtest {
namespace {

using testsupport::Latch;
using testsupport::Latches;
using testsupport::PortAccess;
using testsupport::PortAccesses;
using testsupport::RunSim;
using testsupport::SimOptions;

constexpr unsigned kDataPort = 0x378;
constexpr unsigned kControlPort = 0x37A;
constexpr long kStrobeWait = 20000;  // us after raising E and again after lowering it

// Every operation lcdtext uses: the initialisation of each line, a clear, both row addresses
// (on a redraw and on a shown line), characters at and above 0x80, and padding.
const std::string kFeed = "1:1:A\x80\n1:2:\xFFz\n0:1:screen\n1:2:\x5C\n0:0:cls\n";
const std::vector<Latch> kExpected = Latches(ExpectedTrace()
                                                 .Init(2)
                                                 .Init()
                                                 .Clear()
                                                 .Redraw(1, "A\x80")
                                                 .Redraw(2, "\xFFz")
                                                 .Init()
                                                 .Row(2, "\x5C")
                                                 .Init()
                                                 .Clear()
                                                 .Text());

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string Describe(const PortAccess& access) {
  return std::to_string(access.time) + (access.isWrite ? " out " : " in ") + Hex(access.port) +
         " " + Hex(access.value);
}

// One write cycle as the driver must run it: the byte goes to the data register first (set
// up before E rises), the control register is read afresh, then one write raises E together
// with register select and one lowers E.
struct Cycle {
  PortAccess data, read, raise, lower;
};

testing::AssertionResult SplitCycles(const std::vector<PortAccess>& accesses,
                                     std::vector<Cycle>* cycles) {
  auto is = [](const PortAccess& a, bool write, unsigned port) {
    return a.isWrite == write && a.port == port;
  };
  for (size_t i = 0; i < accesses.size(); i += 4) {
    bool shaped = i + 4 <= accesses.size() && is(accesses[i], true, kDataPort) &&
                  is(accesses[i + 1], false, kControlPort) &&
                  is(accesses[i + 2], true, kControlPort) &&
                  is(accesses[i + 3], true, kControlPort);
    if (!shaped) {
      auto failure = testing::AssertionFailure()
                     << "cycle " << cycles->size() << " is not data write, control read, two "
                     << "control writes; its accesses:";
      for (size_t j = i; j < i + 4 && j < accesses.size(); ++j) {
        failure << "\n  " << Describe(accesses[j]);
      }
      return failure;
    }
    cycles->push_back({accesses[i], accesses[i + 1], accesses[i + 2], accesses[i + 3]});
  }
  return testing::AssertionSuccess();
}

struct PowerOn {
  const char* name;
  std::vector<std::string> options;
  unsigned control;  // the control register before lcdtext's first cycle
};

void PrintTo(const PowerOn& powerOn, std::ostream* out) { *out << powerOn.name; }

class PortTest : public testing::TestWithParam<PowerOn> {
 protected:
  void SetUp() override {
    std::vector<std::string> options = {"--fast", "--io"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    auto run = RunSim(options, kFeed);
    ASSERT_EQ(run.status, 0) << testsupport::Visible(run.err);
    ASSERT_EQ(run.err, "");
    ASSERT_TRUE(SplitCycles(PortAccesses(run.out), &cycles_));
    ASSERT_EQ(cycles_.size(), kExpected.size()) << testsupport::Visible(run.out);
  }

  static unsigned RegisterSelect(size_t cycle) { return kExpected[cycle].kind == 'I' ? 0x01 : 0; }

  std::vector<Cycle> cycles_;
};

TEST_P(PortTest, EachCycleCarriesTheOperationsByteUnchanged) {
  for (size_t i = 0; i < cycles_.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i) + ": " + Describe(cycles_[i].data));
    EXPECT_EQ(Hex(cycles_[i].data.value), Hex(kExpected[i].byte));
    EXPECT_EQ(cycles_[i].raise.value & 0x01, RegisterSelect(i)) << "bit 0: 1 instruction, 0 data";
    if (HasFailure()) return;  // the first wrong cycle tells; the rest would bury it
  }
}

TEST_P(PortTest, ControlWritesKeepBitsThreeToSevenAndFollowTheWiring) {
  const unsigned kept = GetParam().control & 0xF8;
  for (size_t i = 0; i < cycles_.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i) + " (" + kExpected[i].kind + " " +
                 Hex(kExpected[i].byte) + ")");
    // Raised: bits 3-7 as read, R/W held low (bit 1), E high (bit 2), RS in the same write.
    EXPECT_EQ(Hex(cycles_[i].raise.value), Hex(kept | 0x06 | RegisterSelect(i)));
    // Lowered: only E changes.
    EXPECT_EQ(Hex(cycles_[i].lower.value), Hex(kept | 0x02 | RegisterSelect(i)));
    if (HasFailure()) return;
  }
}

TEST_P(PortTest, EdgesOfEnableAreTwentyMillisecondsApart) {
  for (size_t i = 0; i < cycles_.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i));
    EXPECT_EQ(cycles_[i].lower.time - cycles_[i].raise.time, kStrobeWait);
    if (i + 1 < cycles_.size()) {
      EXPECT_EQ(cycles_[i + 1].raise.time - cycles_[i].lower.time, kStrobeWait);
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(ControlAtPowerOn, PortTest,
                         testing::Values(PowerOn{"Default", {}, 0xC0},
                                         PowerOn{"UpperBitsSet", {"--control=0xF8"}, 0xF8},
                                         PowerOn{"UpperBitsMixed", {"--control=0xA8"}, 0xA8},
                                         PowerOn{"AllClear", {"--control=0x00"}, 0x00},
                                         PowerOn{"LowBitsSet", {"--control=0x57"}, 0x57}),
                         [](const auto& test) { return std::string(test.param.name); });

// Fault: the driver asks for other ranges than the two it uses (or fewer ports), in another
// order, or asks on after a refusal. A failure shows as another list of ioperm calls; a port
// used outside what was granted also ends the run with the emulator's error, status 3.
TEST(PortRangeTest, ControlRangeThenDataRangeOfThreePortsAtEveryLine) {
  const std::string granted = "ioperm(0x37A, 3, 1) = 0\nioperm(0x378, 3, 1) = 0\n";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* feed;
    int status;
    std::string calls;
  };
  const Case cases[] = {
      {"granted", {"--fast"}, "0:1:screen\n1:1:x\nskipped\n", 0, granted + granted + granted},
      {"refused", {"--fast", "--deny-ioperm"}, "0:0:cls\n", 1, "ioperm(0x37A, 3, 1) = -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    ASSERT_FALSE(folder.path().empty()) << "no folder for the log";
    const std::string log = folder.path() + "/ioperm.log";
    auto options = SimOptions(c.options, c.feed);
    options.env = {{"LD_PRELOAD", IOPERM_LOG_LIBRARY}, {"IOPERM_LOG", log}};
    auto run = testsupport::Run(options);
    EXPECT_EQ(run.status, c.status) << testsupport::Visible(run.err);
    EXPECT_EQ(testsupport::FileContents(log), c.calls);
  }
}

}  // namespace
}  // namespace lcdtest
