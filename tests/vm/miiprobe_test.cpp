// miiprobe on a real kernel, both builds: QEMU's e1000 and rtl8139 (driver 8139cp) answer
// the standard MII numbers and follow the monitor's set_link; virtio-net answers no MII
// request; a name that does not exist; and miitest, the project's own test driver, which
// answers the device-private numbers from registers set at load time and logs each request.
// A fault shows as the wrong sentence or status, a stderr line more or less than the PHY
// gives, or requests out of order in the driver's log.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "run_program.h"
#include "vm_case.h"

namespace vmtest {
namespace {

using testsupport::Visible;

constexpr const char* kLink = "You have a link.\n";
constexpr const char* kNoLink = "You don't have a link.\n";

void ExpectRun(const ProgramRun& run, const std::string& out, const std::string& err, int status) {
  EXPECT_EQ(Visible(run.out), Visible(out));
  EXPECT_EQ(Visible(run.err), Visible(err));
  EXPECT_EQ(run.status, status);
}

// Since Linux 5.15 the kernel answers 0x89F0 itself, with EOPNOTSUPP, for every driver
// without a device-private hook: miiregs' first line.
void ExpectKernelRefusesThePrivateNumber(const ProgramRun& regs) {
  EXPECT_EQ(regs.status, 0) << regs.err;
  EXPECT_EQ(regs.out.substr(0, regs.out.find('\n') + 1), "0x89f0 Operation not supported\n");
}

// What QEMU's card gives miiprobe with the link up and after set_link off: the standard
// numbers answer, and these register reads fail on every probe.
struct Card {
  const char* name;
  const char* model;         // QEMU's device
  const char* module;        // the driver that binds it
  std::string refusedReads;  // miiprobe's SIOCGMIIREG lines, the same with and without link
};

void PrintTo(const Card& card, std::ostream* out) { *out << card.name; }

const Card kCards[] = {
    {"e1000", "e1000", "e1000", "SIOCGMIIREG on eth0 failed: Input/output error\n"},
    {"rtl8139", "rtl8139", "8139cp", ""},
};

// Brings eth0 up and waits (10 s at the guest's pace) for the driver to see the link, so
// that the first probe finds the link up.
const char* const kUpAndWait =
    "ip link set eth0 up\n"
    "vmguest_wait 10 grep -qsx 1 /sys/class/net/eth0/carrier\n";

class CardOnRealKernel : public testing::TestWithParam<std::tuple<Card, Build>> {};

TEST_P(CardOnRealKernel, LinkUpThenDownAfterSetLinkOff) {
  const auto& [card, build] = GetParam();
  Case c{.name = "miiprobe-" + std::string(card.name) + "-" + BuildName(build),
         .build = build,
         .script = std::string(kUpAndWait) +
                   "vmcase_run up miiprobe eth0\n"
                   "vmcase_run regs-up miiregs eth0\n"
                   "vmguest_say \"set_link: [$(vmguest_request monitor set_link n0 off)]\"\n"
                   "vmcase_run down miiprobe eth0\n"
                   "vmcase_run regs-down miiregs eth0\n",
         .modules = {card.module}};
  c.hostFiles["/usr/bin/miiregs"] = VM_MIIREGS;
  std::string error;
  auto guest = MakeGuest(c, &error);
  ASSERT_FALSE(guest.kernel.empty()) << error;
  guest.nics = {{card.model, "n0", ""}};
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.output, "set_link: []\n");
  {
    SCOPED_TRACE("link up");
    ExpectRun(RunOf(outcome, "up"), kLink, card.refusedReads, 0);
  }
  {
    SCOPED_TRACE("after set_link n0 off");
    ExpectRun(RunOf(outcome, "down"), kNoLink, card.refusedReads, 1);
  }
  ExpectKernelRefusesThePrivateNumber(RunOf(outcome, "regs-up"));
  std::cout << card.model << " (" << card.module << "), link up:\n"
            << RunOf(outcome, "regs-up").out << "after set_link off:\n"
            << RunOf(outcome, "regs-down").out;
}

INSTANTIATE_TEST_SUITE_P(Cards, CardOnRealKernel,
                         testing::Combine(testing::ValuesIn(kCards), testing::ValuesIn(kBuilds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  BuildName(std::get<1>(info.param));
                         });

class NoMiiOnRealKernel : public testing::TestWithParam<Build> {};

// virtio-net serves neither the private nor the standard numbers: the kernel's refusal of
// the private one is what miiprobe reports. A name with no interface: ENODEV.
TEST_P(NoMiiOnRealKernel, VirtioNetAndAMissingNameAreReported) {
  Build build = GetParam();
  Case c{.name = "miiprobe-virtio-" + BuildName(build),
         .build = build,
         .script =
             "vmcase_run virtio miiprobe eth0\n"
             "vmcase_run regs miiregs eth0\n"
             "vmcase_run missing miiprobe nosuch0\n",
         .modules = {"virtio_pci", "virtio_net"}};
  c.hostFiles["/usr/bin/miiregs"] = VM_MIIREGS;
  std::string error;
  auto guest = MakeGuest(c, &error);
  ASSERT_FALSE(guest.kernel.empty()) << error;
  guest.nics = {{"virtio-net-pci", "n0", ""}};
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  {
    SCOPED_TRACE("virtio-net");
    ExpectRun(RunOf(outcome, "virtio"), "", "SIOCGMIIPHY on eth0 failed: Operation not supported\n",
              1);
  }
  {
    SCOPED_TRACE("no such interface");
    ExpectRun(RunOf(outcome, "missing"), "", "SIOCGMIIPHY on nosuch0 failed: No such device\n", 1);
  }
  ExpectKernelRefusesThePrivateNumber(RunOf(outcome, "regs"));
  std::cout << "virtio-net-pci (virtio_net):\n" << RunOf(outcome, "regs").out;
}

INSTANTIATE_TEST_SUITE_P(Builds, NoMiiOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& info) { return BuildName(info.param); });

// miitest's registers 0-7 for a case: distinct values, so that its log shows which register
// was read when; register 1, the status register, decides.
std::string Registers(const char* bmsr) {
  return std::string("0x3100,") + bmsr + ",0x0022,0x1622,0x05e1,0x45e1,0x0005,0x2801";
}

struct PhyCase {
  const char* name;
  const char* bmsr;
  const char* sentence;
  int status;
};

const PhyCase kPhyCases[] = {
    {"link", "0x782d", kLink, 0},
    {"nolink", "0x7809", kNoLink, 1},       // link status clear
    {"jabber", "0x782f", kNoLink, 1},       // link status set, jabber detected
    {"remotefault", "0x783d", kNoLink, 1},  // link status set, remote fault
};

// The driver's log of one probe: the PHY request, then registers 0 to 7 once each, in order,
// all under the device-private numbers.
std::string ExpectedRequests(Build build, const char* bmsr) {
  std::string from = build == Build::kI386 ? "a 32-bit process" : "a 64-bit process";
  const std::string values[] = {"0x3100", bmsr,     "0x0022", "0x1622",
                                "0x05e1", "0x45e1", "0x0005", "0x2801"};
  std::string log = "miitest: request 0x89f0 from " + from + ": phy 1\n";
  for (int reg = 0; reg < 8; ++reg) {
    log += "miitest: request 0x89f1 from " + from + ": phy 1 register " + std::to_string(reg) +
           " = " + values[reg] + "\n";
  }
  return log;
}

class PrivateDriverOnRealKernel : public testing::TestWithParam<Build> {};

// The path the appliance's drivers take: 0x89F0/0x89F1 reach a driver's device-private hook
// (for the i386 build through the kernel's 32-bit compat path, which the log shows).
TEST_P(PrivateDriverOnRealKernel, AnswersLinkNoLinkJabberAndRemoteFault) {
  Build build = GetParam();
  std::string script;
  for (const auto& p : kPhyCases) {
    std::string name = p.name;
    script += "insmod /modules/miitest.ko phy=1 regs=" + Registers(p.bmsr) + "\n" +
              "dmesg -c > /dev/null\n" + "vmcase_run " + name + " miiprobe miitest0\n" +
              "dmesg | grep -o 'miitest: .*' > /tmp/" + name + ".log\n" + "vmguest_part " + name +
              ".log /tmp/" + name + ".log\n" + "rmmod miitest\n";
  }
  Case c{.name = "miiprobe-miitest-" + BuildName(build), .build = build, .script = script};
  c.hostFiles["/modules/miitest.ko"] = VM_MODULE;
  std::string error;
  auto guest = MakeGuest(c, &error);
  ASSERT_FALSE(guest.kernel.empty()) << error;
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  for (const auto& p : kPhyCases) {
    SCOPED_TRACE(p.name);
    ExpectRun(RunOf(outcome, p.name), p.sentence, "", p.status);
    EXPECT_EQ(outcome.parts[std::string(p.name) + ".log"], ExpectedRequests(build, p.bmsr));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, PrivateDriverOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace vmtest
