// vmguest on Debian's kernel: a guest comes up and hands its result back; the monitor answers
// the requests of its allow-list and refuses the rest, the host answers its own; and a guest that
// does not come up or does not finish fails with the console's last lines. A fault shows as a
// result lost or garbled, or a hang.
#include <gtest/gtest.h>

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
  std::cout << "booted in " << outcome.bootSeconds << " s, ran and powered off in "
            << outcome.seconds << " s\n";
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
  guest.timeoutSeconds = 60;
  auto outcome = vmguest::Boot(guest);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.failure.find("the guest did not come up: QEMU ended"), std::string::npos)
      << outcome.failure;
  EXPECT_NE(outcome.failure.find("Kernel panic"), std::string::npos) << outcome.failure;
}

TEST(Boot, AGuestThatDoesNotFinishIsStoppedByTheWatchdog) {
  Case c{.name = "boot-hang", .script = "vmguest_say waiting\nsleep 1000\n"};
  auto guest = GuestFor(c);
  guest.timeoutSeconds = 15;
  auto outcome = vmguest::Boot(guest);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.failure.find("the guest's test did not finish: no end within 15 s"),
            std::string::npos)
      << outcome.failure;
  EXPECT_NE(outcome.failure.find("waiting"), std::string::npos) << outcome.failure;
  EXPECT_LT(outcome.seconds, 25);
}

}  // namespace
}  // namespace vmtest
