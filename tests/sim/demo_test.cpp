// sim/demo as a new user meets it: on a machine without GoogleTest and Python 3, in a clone
// where the suite's own configure has just failed for want of them, it builds the simulator
// alone and shows the demo, and does again from the tree it left. The machine is this one,
// with the two hidden in a mount namespace of the test's own, and the clone a copy of the
// sources without their build trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "demo.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testsupport::RunResult;
using testsupport::Visible;

const std::string kSources = SIM_TEST_SOURCE_DIR;

// Hides GoogleTest and Python 3, makes the suite's configure fail in the clone ($1), then runs
// sim/demo there twice.
constexpr char kScript[] = R"(set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
for dir in /usr/include/gtest /usr/lib/*/cmake/GTest; do
  [ -d "$dir" ] && { mount -t tmpfs tmpfs "$dir" || exit 99; }
done
for python in /usr/bin/python3*; do mount --bind /dev/null "$python" || exit 99; done
cd "$1"
tar --exclude='./build*' --exclude=./.git -C "$2" -cf - . | tar -xf - || exit 99
if cmake --preset default >/dev/null 2>&1; then echo "the suite configured"; exit 99; fi
sim/demo --fast; echo "status $?"
sim/demo --fast; echo "status $?"
)";

TEST(Demo, BuildsTheSimulatorAloneWhereTheSuitesConfigureFailed) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding packages in a mount namespace needs root";
  testsupport::TempDir clone;
  ASSERT_FALSE(clone.path().empty());
  testsupport::RunOptions run;
  run.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private",
              "/bin/bash",        "-c",      kScript,         "sim-demo",
              clone.path(),       kSources};
  run.env = {{"CMAKE_BUILD_PARALLEL_LEVEL", "4"}};
  run.timeoutSeconds = 280;
  RunResult result = testsupport::Run(run);
  const std::string demo = "sim/demo: building lcdtext and lcdtext-sim in build/ ...\n" +
                           testsupport::DemoScreen() + "status 0\n";
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(result.out, demo + demo) << Visible(result.err);
}

}  // namespace
