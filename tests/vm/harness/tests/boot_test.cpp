// vmguest on Debian's kernel: a guest comes up and hands its result back; the monitor answers
// the requests of its allow-list and refuses the rest, the host answers its own; and a guest that
// does not come up or does not finish fails with the console's last lines; a sleep in the guest
// lasts as long by the host's clock. A fault shows as a result lost or garbled, a hang, or a
// guest's clock that runs ahead of the host's.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "vm_case.h"

namespace vmtest {
namespace {

vmguest::Guest GuestFor(const Case& c) {
  std::string error;
  auto guest = MakeGuest(c, &error);
  EXPECT_FALSE(guest.kernel.empty()) << error;
  return guest;
}

TEST(Boot, TheGuestHandsBackItsOutputPartsAndStatus) {
  Case c{.name = "boot-result",
         .script =
             "vmguest_say hello\n"
             "printf 'a\\000b\\n\\377' > /tmp/bytes\n"
             "vmguest_part bytes /tmp/bytes\n"
             "vmcase_run uname uname -r\n"
             "exit 3\n"};
  auto guest = GuestFor(c);
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  std::cout << "booted in " << outcome.bootSeconds << " s (pace " << outcome.pace
            << "), ran and powered off in " << outcome.seconds << " s\n";
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.output, "hello\n");
  EXPECT_EQ(outcome.parts["bytes"], std::string("a\0b\n\xff", 5));
  auto uname = RunOf(outcome, "uname");
  EXPECT_EQ(uname.status, 0);
  EXPECT_NE(uname.out.find("-amd64"), std::string::npos) << uname.out;
}

// The monitor runs set_link and refuses what is not on its allow-list: here a migration to
// a command, which QEMU would run on the host; the file it would make never appears, the
// guest is told, and the refusal fails the outcome, the guest's result kept.
TEST(Boot, TheMonitorRunsOnlyAllowedCommandsAndTheHostAnswersTheRest) {
  const std::string marker = std::string(VM_WORK_DIR) + "/boot-requests/migrate-ran";
  std::filesystem::remove(marker);
  Case c{.name = "boot-requests",
         .script =
             "vmguest_say \"[$(vmguest_request monitor set_link n0 off)]\"\n"
             "vmguest_say \"[$(vmguest_request monitor set_link nosuch off)]\"\n"
             "migrated=$(vmguest_request monitor migrate '\"exec:touch " +
             marker +
             "\"')\n"
             "vmguest_say \"[$migrated]\"\n"
             "vmguest_say \"[$(vmguest_request ping)]\"\n"};
  auto guest = GuestFor(c);
  guest.nics = {{"e1000", "n0", ""}};
  guest.onRequest = [](std::string_view request) {
    return request == "ping" ? std::string("pong") : std::string("?");
  };
  auto outcome = vmguest::Boot(guest);
  EXPECT_EQ(outcome.status, 0) << outcome.failure;
  EXPECT_EQ(outcome.output,
            "[]\n"
            "[Error: Device 'nosuch' not found]\n"
            "[refused: not a monitor command a guest may ask for]\n"
            "[pong]\n");
  EXPECT_FALSE(std::filesystem::exists(marker)) << "QEMU ran the guest's migrate command";
  EXPECT_FALSE(outcome.ok());
  const std::string request = "monitor migrate \"exec:touch " + marker + "\"";
  EXPECT_EQ(outcome.refusedRequests, std::vector<std::string>{request});
  EXPECT_NE(outcome.failure.find("not allowed (refused):\n  " + request), std::string::npos)
      << outcome.failure;
}

TEST(Boot, AGuestThatDoesNotComeUpFailsWithTheConsolesLastLines) {
  Case c{.name = "boot-no-init", .script = ""};
  auto guest = GuestFor(c);
  guest.append += " rdinit=/no/such/init";
  auto outcome = vmguest::Boot(guest);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.failure.find("the guest did not come up: QEMU ended"), std::string::npos)
      << outcome.failure;
  EXPECT_NE(outcome.failure.find("Kernel panic"), std::string::npos) << outcome.failure;
}

// The watchdog after the begin marker is the test's seconds at the guest's pace: never less,
// and well before the guest's own sleep would have ended.
TEST(Boot, AGuestThatDoesNotFinishIsStoppedByTheWatchdog) {
  Case c{.name = "boot-hang", .script = "vmguest_say waiting\nsleep 1000\n"};
  auto guest = GuestFor(c);
  guest.testSeconds = 5;
  auto outcome = vmguest::Boot(guest);
  EXPECT_FALSE(outcome.ok());
  ASSERT_GE(outcome.pace, 1.0) << outcome.failure;
  char within[160];
  std::snprintf(within, sizeof within,
                "the guest's test did not finish: no end within %.0f s (5 s at the guest's pace, "
                "%.2f)",
                std::ceil(5 * outcome.pace), outcome.pace);
  EXPECT_NE(outcome.failure.find(within), std::string::npos) << outcome.failure;
  EXPECT_NE(outcome.failure.find("waiting"), std::string::npos) << outcome.failure;
  double afterBegin = outcome.seconds - outcome.bootSeconds;
  EXPECT_GE(afterBegin, 5 * outcome.pace);
  EXPECT_LT(afterBegin, 1000);
}

// The guest learns its pace at the begin marker, and its waits take their limits from it.
TEST(Boot, TheGuestsWaitsFollowItsPace) {
  Case c{.name = "boot-pace",
         .script =
             "vmguest_say \"pace $vmguest_pace\"\n"
             "vmguest_wait 1 false; vmguest_say \"never $?\"\n"
             "touch /tmp/done; vmguest_wait 1 test -e /tmp/done; vmguest_say \"done $?\"\n"
             "vmguest_pace=250; vmguest_say \"10 s at 2.5: $(vmguest_seconds 10)\"\n"};
  auto guest = GuestFor(c);
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.pace, vmguest::PaceOf(guest, outcome.bootSeconds));
  EXPECT_EQ(outcome.output, "pace " +
                                std::to_string(static_cast<int>(std::ceil(outcome.pace * 100))) +
                                "\nnever 1\ndone 0\n10 s at 2.5: 25\n");
}

// A sleep in the guest lasts at least as long by the host's clock, which stamps the port log:
// the guest's clock does not run ahead of the host's, whatever rate the kernel took for the
// TSC at boot. A busy host can make that rate come out low (the vCPU preempted while it is
// measured); tsc_early_khz gives the kernel one far too low, as such a boot may take, and
// tsc=nowatchdog keeps the kernel's watchdog from replacing the TSC before the sleep, as on a
// busy host it may not do in time. The host notes a moment at each request, by the monotonic
// clock that QEMU's counters follow: the first before the sleep begins, the second after it.
struct ClockCase {
  const char* name;
  const char* append;  // added to the kernel's command line
};

void PrintTo(const ClockCase& clock, std::ostream* out) { *out << clock.name; }

class GuestClock : public testing::TestWithParam<ClockCase> {};

TEST_P(GuestClock, ASleepInTheGuestLastsAtLeastAsLongByTheHostsClock) {
  constexpr int kSleepSeconds = 3;
  auto guest = GuestFor({.name = std::string("boot-clock-") + GetParam().name,
                         .script = "vmguest_request mark >/dev/null\n"
                                   "sleep " +
                                   std::to_string(kSleepSeconds) +
                                   "\n"
                                   "vmguest_request mark >/dev/null\n"
                                   "vmguest_say \"$(cat "
                                   "/sys/devices/system/clocksource/clocksource0/"
                                   "current_clocksource)\"\n"});
  guest.append += GetParam().append;
  std::vector<std::chrono::steady_clock::time_point> marks;
  guest.onRequest = [&marks](std::string_view request) {
    if (request != "mark") return std::string("unknown request");
    marks.push_back(std::chrono::steady_clock::now());
    return std::string("marked");
  };
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  ASSERT_EQ(marks.size(), 2u);
  double seconds = std::chrono::duration<double>(marks[1] - marks[0]).count();
  EXPECT_GE(seconds, kSleepSeconds) << "the guest's clock ran ahead of the host's";
  std::cout << "the guest's sleep of " << kSleepSeconds << " s took " << seconds
            << " s by the host's clock; the guest's clock source: " << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(Boot, GuestClock,
                         testing::Values(ClockCase{"AsCalibrated", ""},
                                         ClockCase{"TscTakenAt500MHzUnwatched",
                                                   " tsc_early_khz=500000 tsc=nowatchdog"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A guest may not use more virtual CPUs than its test reserved: ctest counts on it.
TEST(Boot, AGuestWithMoreCpusThanItsTestReservedIsRefused) {
  auto guest = GuestFor({.name = "boot-cpus", .script = ""});
  guest.cpus = 2;
  const char* reserved = std::getenv("VMGUEST_CPUS");
  std::string before = reserved == nullptr ? "" : reserved;
  setenv("VMGUEST_CPUS", "1", 1);
  auto outcome = vmguest::Boot(guest);
  if (reserved == nullptr) {
    unsetenv("VMGUEST_CPUS");
  } else {
    setenv("VMGUEST_CPUS", before.c_str(), 1);
  }
  EXPECT_EQ(outcome.failure,
            "the guest has 2 virtual CPUs, but its test reserved 1: give its test program CPUS 2 "
            "in vmguest_add_test");
}

}  // namespace
}  // namespace vmtest
