// A sanitized lcdtext shares its process with the emulator's preloaded library: the library
// comes before the sanitizers' runtime and its port trap needs SIGSEGV. lcdtext-sim gives its
// child the sanitizer settings for that itself, so that a sanitized build runs as users run
// it, with no settings in the environment. Without them the child ends at once with the
// sanitizer's complaint about the library order, and nothing reaches the panel.
#include <gtest/gtest.h>

#include "run_program.h"
#include "sim_run.h"

namespace {

using testsupport::Visible;

TEST(SanitizedSim, RunsLcdtextWithNoSanitizerSettingsGiven) {
  testsupport::RunOptions options =
      testsupport::SimOptions({"--fast", "--screen"}, "0:1:screen\n1:1:sanitized\n");
  options.unsetEnv = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};
  auto result = testsupport::Run(options);
  EXPECT_EQ(Visible(result.err), "");
  EXPECT_EQ(Visible(result.out), "|sanitized           |\n|                    |\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
