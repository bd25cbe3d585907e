// Dropping a capability, as lcdtext-sim drops CAP_SYS_RAWIO in the program it starts and the
// tests and the fuzzer drop theirs: a program executed after the drop must hold it in none of
// its sets, and be unable to gain it by any exec of its own. A drop that leaves it in a set,
// or leaves no_new_privs off (so that a program with file capabilities would have it again),
// shows in that program's /proc/self/status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "capability.h"
#include "run_program.h"

namespace {

// What /proc/self/status says of a process's capabilities.
struct Status {
  std::uint64_t inheritable = 0, permitted = 0, effective = 0, bounding = 0, ambient = 0;
  int noNewPrivs = -1;
};

Status Parse(const std::string& text) {
  Status status;
  std::istringstream lines(text);
  std::string name, value;
  while (lines >> name >> value) {
    auto mask = [&] { return std::stoull(value, nullptr, 16); };
    if (name == "CapInh:") status.inheritable = mask();
    if (name == "CapPrm:") status.permitted = mask();
    if (name == "CapEff:") status.effective = mask();
    if (name == "CapBnd:") status.bounding = mask();
    if (name == "CapAmb:") status.ambient = mask();
    if (name == "NoNewPrivs:") status.noNewPrivs = std::stoi(value);
  }
  return status;
}

// The status of a program that this process executes, after `inChild` has run in its child.
testsupport::RunResult ExecutedStatus(std::function<void()> inChild) {
  testsupport::RunOptions run;
  run.argv = {"/bin/grep", "-E", "^(Cap(Inh|Prm|Eff|Bnd|Amb)|NoNewPrivs):", "/proc/self/status"};
  run.stdinPath = "/dev/null";
  run.inChild = std::move(inChild);
  return testsupport::Run(run);
}

TEST(CapabilityTest, ADroppedCapabilityIsInNoSetOfWhatIsExecutedAfter) {
  testsupport::RunResult before = ExecutedStatus({});
  ASSERT_EQ(before.status, 0) << before.err;
  const Status own = Parse(before.out);
  // Dropping it from the bounding set takes CAP_SETPCAP, which root has.
  const bool boundingToo =
      sim::HeldCapability(CAP_SETPCAP).value_or(sim::CapabilitySets{}).effective;
  for (int capability : {CAP_SYS_RAWIO, CAP_NET_ADMIN}) {
    SCOPED_TRACE("capability " + std::to_string(capability));
    const std::uint64_t bit = std::uint64_t{1} << capability;
    testsupport::RunResult result = ExecutedStatus([capability] {
      if (!sim::DropCapability(capability)) _exit(125);
    });
    ASSERT_EQ(result.status, 0) << result.err;
    Status after = Parse(result.out);
    EXPECT_EQ(after.effective & bit, 0u);
    EXPECT_EQ(after.permitted & bit, 0u);
    EXPECT_EQ(after.inheritable & bit, 0u);
    EXPECT_EQ(after.ambient, 0u) << "no ambient capability is passed on";
    EXPECT_EQ(after.noNewPrivs, 1) << "an exec could grant it again";
    EXPECT_EQ(after.bounding, boundingToo ? own.bounding & ~bit : own.bounding);
    EXPECT_EQ(after.effective, own.effective & ~bit & ~own.ambient) << "the others stay";
  }
}

// The process that dropped it knows it has gone; a number that names no capability is refused.
TEST(CapabilityTest, TheDropIsToldAndAnUnknownCapabilityRefused) {
  struct Case {
    int capability;
    int status;  // of the child that drops it and then reads its own sets
  };
  const Case cases[] = {{CAP_SYS_RAWIO, 0}, {-1, 3}, {64, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("capability " + std::to_string(c.capability));
    testsupport::RunResult result = ExecutedStatus([capability = c.capability] {
      if (!sim::DropCapability(capability)) _exit(sim::HeldCapability(capability) ? 4 : 3);
      auto held = sim::HeldCapability(capability);
      if (!held || held->effective || held->permitted || held->inheritable || held->ambient)
        _exit(5);
    });
    EXPECT_EQ(result.status, c.status) << result.err;
  }
}

}  // namespace
