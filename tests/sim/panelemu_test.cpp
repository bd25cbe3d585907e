// The preloaded library on a program of its own: both encodings of in and out, the sleeps,
// ioperm, and the faults it must not swallow.
#include <gtest/gtest.h>

#include "porttool_run.h"

namespace {

using simtest::Cycle;
using simtest::kGrantParallelPort;
using simtest::kPanelReset;
using simtest::RunPorttool;
using testsupport::Visible;

struct IoCase {
  const char* name;
  std::vector<std::string> options;
  std::string script;
  std::string io;     // lcdtext-sim --io
  std::string reads;  // what porttool got in AL, on its stderr
};

// Each port instruction reaches the emulated port once, in order, and `in` hands the
// register's value back to the program.
TEST(PortTrapTest, ServesPortInstructionsInBothEncodings) {
  const IoCase cases[] = {
      {"dx form on the parallel port",
       {},
       kGrantParallelPort + "out 0x378 0x5A\nin 0x378\nin 0x379\nin 0x37A\nout 0x37A 0x0F\n"
                            "in 0x37A\n",
       "0 out 0x378 0x5A\n0 in 0x378 0x5A\n0 in 0x379 0x7F\n0 in 0x37A 0xC0\n"
       "0 out 0x37A 0x0F\n0 in 0x37A 0x0F\n",
       "read 0x378 0x5A\nread 0x379 0x7F\nread 0x37A 0xC0\nread 0x37A 0x0F\n"},
      {"imm8 form",
       {},
       "ioperm 0x80 1\nin80\nout80 0xA5\nin80\n",
       "0 in 0x080 0xFF\n0 out 0x080 0xA5\n0 in 0x080 0xA5\n",
       "read 0x080 0xFF\nread 0x080 0xA5\n"},
      {"control register at power-on",
       {"--control=0x2B"},
       kGrantParallelPort + "in 0x37A\n",
       "0 in 0x37A 0x2B\n",
       "read 0x37A 0x2B\n"},
      {"sleeps move the virtual clock",
       {},
       kGrantParallelPort + "usleep 1500\nout 0x378 1\nnanosleep 250\nout 0x378 2\n"
                            "clock_nanosleep 1000000\nout 0x378 3\n",
       "1500 out 0x378 0x01\n1750 out 0x378 0x02\n1001750 out 0x378 0x03\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--fast", "--io"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    auto result = RunPorttool(options, c.script);
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(Visible(result.out), Visible(c.io));
    EXPECT_EQ(Visible(result.err), Visible(c.reads));
  }
}

struct FaultCase {
  const char* name;
  std::vector<std::string> options;
  std::string script;
  int status;
  std::string errorText;  // on stderr
  std::string io;         // --io lines before the run stopped
};

TEST(PortTrapTest, FaultsAndRefusalsEndTheRunAsTheyWould) {
  const FaultCase cases[] = {
      {"port outside the granted range",
       {},
       kGrantParallelPort + "out 0x378 1\nout 0x3F8 0x41\n"
                            "out 0x378 2\n",
       3,
       "lcdtext-sim: at 0 us: out to port 0x3F8 outside the ranges that ioperm granted\n",
       "0 out 0x378 0x01\n0 out 0x3F8 0x41\n"},
      {"imm8 port never granted",
       {},
       kGrantParallelPort + "usleep 7\nin80\n",
       3,
       "lcdtext-sim: at 7 us: in from port 0x080 outside the ranges that ioperm granted\n",
       "7 in 0x080 0xFF\n"},
      {"range given back",
       {},
       kGrantParallelPort + "ioperm-off 0x378 3\nout 0x378 1\n",
       3,
       "outside the ranges that ioperm granted",
       "0 out 0x378 0x01\n"},
      {"memory fault",
       {},
       kGrantParallelPort + "out 0x378 1\nfault\n",
       128 + 11,
       "not a protection fault, so not a port instruction",
       "0 out 0x378 0x01\n"},  // what the program did up to the fault is seen
      {"killed, with no chance to do anything more",
       {},
       kGrantParallelPort + "out 0x378 1\nkill\n",
       128 + 9,
       "",
       "0 out 0x378 0x01\n"},  // what the program did up to its end is seen all the same
      {"a port instruction of another width",
       {},
       kGrantParallelPort + "inl 0x378\n",
       128 + 11,
       "not a byte-wide in or out through al; not emulated",
       ""},
      {"ioperm refused",
       {"--deny-ioperm"},
       kGrantParallelPort + "out 0x378 1\n",
       1,
       "ioperm: Operation not permitted\n",
       ""},
      {"ioperm past the port space", {}, "ioperm 0xFFFF 2\n", 1, "ioperm: Invalid argument\n", ""},
      {"the program's own status", {}, "exit 7\n", 7, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--fast", "--io"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    auto result = RunPorttool(options, c.script);
    EXPECT_EQ(result.status, c.status) << Visible(result.err);
    EXPECT_NE(result.err.find(c.errorText), std::string::npos) << Visible(result.err);
    EXPECT_EQ(Visible(result.out), Visible(c.io));
  }
}

TEST(PortTrapTest, ProgramRunsWithoutRawIoCapability) {
  auto result = RunPorttool({"--fast"}, "rawio\n");
  EXPECT_EQ(result.status, 0);
  // Dropping it from the bounding set takes CAP_SETPCAP, which root has.
  std::string bounding = geteuid() == 0 ? "0" : "1";
  EXPECT_EQ(result.err, "rawio capability 0 bounding " + bounding + "\n");
}

// Whole write cycles through trap, pipe, port model and controller: the trace shows each
// byte at the falling edge of E, after the io line that lowered E.
TEST(LauncherTest, TraceAndIoInterleaveInTheOrderThingsHappened) {
  auto result = RunPorttool({"--fast", "--io", "--trace"},
                            kGrantParallelPort + kPanelReset + Cycle(false, 0x38));
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(Visible(result.out),
            "10000 out 0x378 0x38\n10000 out 0x37A 0x07\n10100 out 0x37A 0x03\n10100 I 0x38\n");
}

TEST(LauncherTest, ScreenShowsThePanelInUtf8AfterTheTrace) {
  std::string script = kGrantParallelPort + kPanelReset + Cycle(false, 0x38) + Cycle(false, 0x0C) +
                       Cycle(false, 0x06) + Cycle(true, 'A') + Cycle(true, 0x5C) +
                       Cycle(true, 0xE0) + Cycle(true, 0x7E) + Cycle(true, 0xB1) +
                       Cycle(false, 0xC0 + 19) + Cycle(true, 'z');
  auto result = RunPorttool({"--fast", "--trace", "--screen"}, script);
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(result.out,
            "10100 I 0x38\n10300 I 0x0C\n10500 I 0x06\n10700 D 0x41\n10900 D 0x5C\n"
            "11100 D 0xE0\n11300 D 0x7E\n11500 D 0xB1\n11700 I 0xD3\n11900 D 0x7A\n"
            "|A\u00A5\u03B1\u2192\uFF71               |\n"
            "|                   z|\n");
}

TEST(LauncherTest, ScreenIsBlankWhileTheDisplayIsOff) {
  std::string script = kGrantParallelPort + kPanelReset + Cycle(false, 0x38) + Cycle(true, 'A');
  auto result = RunPorttool({"--fast", "--screen"}, script);
  EXPECT_EQ(result.out, "|                    |\n|                    |\n");
}

struct PanelErrorCase {
  const char* name;
  std::string script;
  std::string error;
};

// What real hardware punishes stops the run: a message, status 3, nothing printed after it.
TEST(LauncherTest, PanelHardwareErrorsStopTheRun) {
  const std::string late = "usleep 10020\n";  // 20 us after the panel's internal reset
  const PanelErrorCase cases[] = {
      {"write while busy with clear",
       late + Cycle(false, 0x01, 500) + Cycle(false, 0x02, 500) + Cycle(true, 'x'),
       "lcdtext-sim: at 11520 us: write while the controller was busy with clear display until "
       "12040 us\n"},
      {"write during the internal reset after power-on", "usleep 20\n" + Cycle(false, 0x38),
       "lcdtext-sim: at 120 us: write while the controller was busy with the internal reset "
       "after power-on until 10000 us\n"},
      {"read cycle", late + "out 0x37A 0x05\nusleep 100\nout 0x37A 0x01\n" + Cycle(true, 'x'),
       "lcdtext-sim: at 10120 us: read cycle: R/W was high when E fell"},
      {"DDRAM address between the lines", late + Cycle(false, 0x38) + Cycle(false, 0x80 | 0x28),
       "lcdtext-sim: at 10320 us: set DDRAM address 0x28: no display RAM there in two-line "
       "mode\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = RunPorttool({"--fast", "--trace", "--screen"}, kGrantParallelPort + c.script);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << Visible(result.err);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << Visible(result.err);
    EXPECT_EQ(result.out.find('|'), std::string::npos) << Visible(result.out);  // no screen
  }
}

// The report is the run's last word: what the stopped program says after it is not shown,
// even by a process of its own that outlives the stop (as a sanitizer's helper does when the
// program is killed during its exit).
TEST(LauncherTest, NothingThatTheProgramSaysAfterTheReportIsShown) {
  auto result = RunPorttool({"--fast", "--screen"}, "usleep 10020\n" + kGrantParallelPort +
                                                        Cycle(false, 0x38) + "later 5000 late\n" +
                                                        Cycle(false, 0x80 | 0x28));
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(Visible(result.err),
            "lcdtext-sim: at 10320 us: set DDRAM address 0x28: no display RAM there in two-line "
            "mode\n");
}

}  // namespace
