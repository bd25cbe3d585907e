// How the suites start programs. Fault guarded against: a suite started where
// LCDTEXT_SIM_PROGRAM is set (a developer trying another program on the emulated panel, as
// lcdtext-sim(1) describes it) ran that program in lcdtext's place in every test that meant to
// run lcdtext, through RunSim or through a shell (the live panel's, the examples'). A failure
// shows the other program's screen, an empty one, where lcdtext's was due, or the variable
// still set for a shell.
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "screen.h"
#include "sim_run.h"

namespace testsupport {
namespace {

// The test program's own environment holds LCDTEXT_SIM_PROGRAM while it lives, as a shell's
// `export` would have set it, and as it was before afterwards.
class ProgramInTheEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    const char* before = getenv("LCDTEXT_SIM_PROGRAM");
    had_ = before != nullptr;
    if (had_) before_ = before;
    ASSERT_EQ(setenv("LCDTEXT_SIM_PROGRAM", "/bin/true", 1), 0);
  }
  void TearDown() override {
    if (had_) {
      setenv("LCDTEXT_SIM_PROGRAM", before_.c_str(), 1);
    } else {
      unsetenv("LCDTEXT_SIM_PROGRAM");
    }
  }

 private:
  bool had_ = false;
  std::string before_;
};

const std::string kFeed = "1:1:lcdtext\n0:1:screen\n";

TEST_F(ProgramInTheEnvironment, RunSimRunsLcdtext) {
  RunResult run = RunSim({"--fast", "--screen"}, kFeed);
  EXPECT_EQ(run.status, 0) << Visible(run.err);
  EXPECT_EQ(run.out, Screen("lcdtext", ""));
}

TEST_F(ProgramInTheEnvironment, AShellATestStartsDoesNotHaveIt) {
  RunOptions shell;
  shell.argv = {"/bin/sh", "-c", "echo \"${LCDTEXT_SIM_PROGRAM-not set}\""};
  RunResult run = testsupport::Run(shell);
  EXPECT_EQ(run.status, 0) << Visible(run.err);
  EXPECT_EQ(run.out, "not set\n");
}

// porttool (tests/sim's) writes what its script says to the port, as lcdtext never would.
TEST_F(ProgramInTheEnvironment, ACaseThatNamesAProgramRunsThatOne) {
  RunOptions options = SimOptions({"--fast", "--io"}, "ioperm 0x378 3\nout 0x378 0x41\n");
  options.env = {{"LCDTEXT_SIM_PROGRAM", PORTTOOL_PATH}};
  RunResult run = testsupport::Run(options);
  EXPECT_EQ(run.status, 0) << Visible(run.err);
  EXPECT_EQ(run.out, "0 out 0x378 0x41\n");
}

}  // namespace
}  // namespace testsupport
