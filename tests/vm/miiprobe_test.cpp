// miiprobe on a real kernel, both builds, as root and as the unprivileged user nobody (no
// CAP_NET_ADMIN, which the kernel requires for the standard MII numbers and not for the
// device-private ones): QEMU's e1000 and rtl8139 (driver 8139cp) answer the standard numbers
// and follow the monitor's set_link; virtio-net answers no MII request; a name that does not
// exist; miitest, the project's own test driver, which answers the device-private numbers
// from registers set at load time (or fails them) and logs each request; and drivers whose
// private numbers are commands of their own: a bond (with no slave, then with the e1000
// enslaved), a bridge and an ipip tunnel. A fault shows as the wrong sentence or status, a
// reason the user cannot act on, a stderr line more or less than the PHY gives, or requests
// out of order in the driver's log.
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

// In a case's script: runs a program (by its path) as nobody, whose capabilities are none.
constexpr const char* kAsNobody =
    "as_nobody() { su nobody -s /bin/sh -c 'exec \"$0\" \"$@\"' \"$@\"; }\n";

std::string PhyFailure(const std::string& name, const std::string& text) {
  return "SIOCGMIIPHY on " + name + " failed: " + text + "\n";
}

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

// Boots a case with miiregs in /usr/bin and, unless `model` is empty, one QEMU card of that
// model on the netdev n0. A guest that cannot be made fails with the reason.
vmguest::Outcome BootProbeCase(Case c, const std::string& model) {
  c.hostFiles["/usr/bin/miiregs"] = VM_MIIREGS;
  vmguest::Outcome outcome;
  auto guest = MakeGuest(c, &outcome.failure);
  if (guest.kernel.empty()) return outcome;
  if (!model.empty()) guest.nics = {{model, "n0", ""}};
  return vmguest::Boot(guest);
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
         .script = std::string(kAsNobody) + kUpAndWait +
                   "vmcase_run up miiprobe eth0\n"
                   "vmcase_run regs-up miiregs eth0\n"
                   "vmcase_run user as_nobody /usr/sbin/miiprobe eth0\n"
                   "vmcase_run regs-user as_nobody /usr/bin/miiregs eth0\n"
                   "vmguest_say \"set_link: [$(vmguest_request monitor set_link n0 off)]\"\n"
                   "vmcase_run down miiprobe eth0\n"
                   "vmcase_run regs-down miiregs eth0\n",
         .modules = {card.module}};
  auto outcome = BootProbeCase(c, card.model);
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
  {
    SCOPED_TRACE("as nobody: the standard request needs CAP_NET_ADMIN");
    ExpectRun(RunOf(outcome, "user"), "", PhyFailure("eth0", "Operation not permitted"), 1);
  }
  ExpectKernelRefusesThePrivateNumber(RunOf(outcome, "regs-up"));
  std::cout << card.model << " (" << card.module << "), link up:\n"
            << RunOf(outcome, "regs-up").out << "after set_link off:\n"
            << RunOf(outcome, "regs-down").out << "as nobody:\n"
            << RunOf(outcome, "regs-user").out;
}

INSTANTIATE_TEST_SUITE_P(Cards, CardOnRealKernel,
                         testing::Combine(testing::ValuesIn(kCards), testing::ValuesIn(kBuilds)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  BuildName(std::get<1>(test.param));
                         });

class NoMiiOnRealKernel : public testing::TestWithParam<Build> {};

// virtio-net serves neither the private nor the standard numbers: "Operation not supported"
// for root; nobody cannot ask the standard number, and is told so. A name with no interface:
// "No such device" for both, although the kernel refuses nobody's standard request before it
// looks at the name.
TEST_P(NoMiiOnRealKernel, VirtioNetAndAMissingNameAreReported) {
  Build build = GetParam();
  Case c{.name = "miiprobe-virtio-" + BuildName(build),
         .build = build,
         .script = std::string(kAsNobody) +
                   "vmcase_run virtio miiprobe eth0\n"
                   "vmcase_run regs miiregs eth0\n"
                   "vmcase_run missing miiprobe nosuch0\n"
                   "vmcase_run user-virtio as_nobody /usr/sbin/miiprobe eth0\n"
                   "vmcase_run regs-user as_nobody /usr/bin/miiregs eth0\n"
                   "vmcase_run user-missing as_nobody /usr/sbin/miiprobe nosuch0\n"
                   "vmcase_run regs-missing miiregs nosuch0\n"
                   "vmcase_run regs-user-missing as_nobody /usr/bin/miiregs nosuch0\n",
         .modules = {"virtio_pci", "virtio_net"}};
  auto outcome = BootProbeCase(c, "virtio-net-pci");
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  {
    SCOPED_TRACE("virtio-net");
    ExpectRun(RunOf(outcome, "virtio"), "", "SIOCGMIIPHY on eth0 failed: Operation not supported\n",
              1);
  }
  {
    SCOPED_TRACE("no such interface");
    ExpectRun(RunOf(outcome, "missing"), "", PhyFailure("nosuch0", "No such device"), 1);
  }
  {
    SCOPED_TRACE("virtio-net, as nobody");
    ExpectRun(RunOf(outcome, "user-virtio"), "", PhyFailure("eth0", "Operation not permitted"), 1);
  }
  {
    SCOPED_TRACE("no such interface, as nobody");
    ExpectRun(RunOf(outcome, "user-missing"), "", PhyFailure("nosuch0", "No such device"), 1);
  }
  ExpectKernelRefusesThePrivateNumber(RunOf(outcome, "regs"));
  std::cout << "virtio-net-pci (virtio_net):\n"
            << RunOf(outcome, "regs").out << "as nobody:\n"
            << RunOf(outcome, "regs-user").out << "no such interface:\n"
            << RunOf(outcome, "regs-missing").out << "as nobody:\n"
            << RunOf(outcome, "regs-user-missing").out;
}

INSTANTIATE_TEST_SUITE_P(Builds, NoMiiOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& test) { return BuildName(test.param); });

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

// Loads miitest with `parameters`, runs `command` as the case NAME and keeps the requests
// the driver logged meanwhile as the part NAME.log; then runs `after`, lines of script.
std::string WithMiitest(const std::string& name, const std::string& parameters,
                        const std::string& command, const std::string& after = "") {
  return "insmod /modules/miitest.ko " + parameters + "\n" + "dmesg -c > /dev/null\n" +
         "vmcase_run " + name + " " + command + "\n" + "dmesg | grep -o 'miitest: .*' > /tmp/" +
         name + ".log\n" + "vmguest_part " + name + ".log /tmp/" + name + ".log\n" + after +
         "rmmod miitest\n";
}

// The path the appliance's drivers take: 0x89F0/0x89F1 reach a driver's device-private hook
// (for the i386 build through the kernel's 32-bit compat path, which the log shows), for
// root and, with no privilege at all, for nobody. A driver that fails the PHY request has
// its own error reported, for either user: the standard request that follows it (refused
// as unsupported for root, as not permitted for nobody) says nothing more.
TEST_P(PrivateDriverOnRealKernel, AnswersLinkNoLinkJabberAndRemoteFault) {
  Build build = GetParam();
  std::string script = kAsNobody;
  for (const auto& p : kPhyCases)
    script += WithMiitest(p.name, "phy=1 regs=" + Registers(p.bmsr), "miiprobe miitest0");
  const std::string linked = "phy=1 regs=" + Registers(kPhyCases[0].bmsr);
  script += WithMiitest("user", linked, "as_nobody /usr/sbin/miiprobe miitest0");
  script += WithMiitest("failing", linked + " phy_error=5", "miiprobe miitest0",
                        "vmcase_run regs-failing miiregs miitest0\n");
  script +=
      WithMiitest("user-failing", linked + " phy_error=5", "as_nobody /usr/sbin/miiprobe miitest0",
                  "vmcase_run regs-user-failing as_nobody /usr/bin/miiregs miitest0\n");
  Case c{.name = "miiprobe-miitest-" + BuildName(build), .build = build, .script = script};
  c.hostFiles["/modules/miitest.ko"] = VM_MODULE;
  auto outcome = BootProbeCase(c, "");
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  for (const auto& p : kPhyCases) {
    SCOPED_TRACE(p.name);
    ExpectRun(RunOf(outcome, p.name), p.sentence, "", p.status);
    EXPECT_EQ(outcome.parts[std::string(p.name) + ".log"], ExpectedRequests(build, p.bmsr));
  }
  {
    SCOPED_TRACE("as nobody");
    ExpectRun(RunOf(outcome, "user"), kLink, "", 0);
    EXPECT_EQ(outcome.parts["user.log"], ExpectedRequests(build, kPhyCases[0].bmsr));
  }
  const std::string failed = "miitest: request 0x89f0 from " +
                             std::string(build == Build::kI386 ? "a 32-bit" : "a 64-bit") +
                             " process: failed with 5\n";
  for (const char* name : {"failing", "user-failing"}) {
    SCOPED_TRACE(name);
    ExpectRun(RunOf(outcome, name), "", PhyFailure("miitest0", "Input/output error"), 1);
    EXPECT_EQ(outcome.parts[std::string(name) + ".log"], failed) << "a register was read";
  }
  std::cout << "miitest failing the PHY request:\n"
            << RunOf(outcome, "regs-failing").out << "as nobody:\n"
            << RunOf(outcome, "regs-user-failing").out;
}

INSTANTIATE_TEST_SUITE_P(Builds, PrivateDriverOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& test) { return BuildName(test.param); });

// Drivers whose device-private numbers are commands of their own, each probed by root and
// by nobody: what miiprobe says, and what the kernel and the driver answered under each
// number (miiregs, printed for the record).
struct OtherDriver {
  const char* name;  // the case's name for it
  const char* interface;
  std::string rootOut, rootErr;
  int rootStatus;
};

class OtherDriversOnRealKernel : public testing::TestWithParam<Build> {};

// A bond takes 0x89F0 as its old enslave request, which finds no slave of the empty name in
// the record's zero bytes, and answers the standard numbers with its carrier in register 1:
// no link without a slave, a link with the e1000 enslaved and up. A bridge and an ipip
// tunnel read a pointer out of the record for their own 0x89F0, a null one, and have no MII:
// "Operation not supported". Without CAP_NET_ADMIN none of them can be asked under the
// standard numbers (the bond refuses its enslave request too), and nobody is told that.
TEST_P(OtherDriversOnRealKernel, EachUserIsToldTheReasonTheyCanActOn) {
  Build build = GetParam();
  const std::string notSupported = "Operation not supported";
  const OtherDriver drivers[] = {
      {"bond", "bond0", kNoLink, "", 1},
      {"bridge", "br0", "", PhyFailure("br0", notSupported), 1},
      {"ipip", "tunl0", "", PhyFailure("tunl0", notSupported), 1},
  };
  std::string script = std::string(kAsNobody) +
                       "echo +bond0 > /sys/class/net/bonding_masters\n"
                       "brctl addbr br0\n";
  for (const auto& d : drivers) {
    std::string name = d.name, interface = d.interface;
    script += "vmcase_run " + name + " miiprobe " + interface + "\n" + "vmcase_run user-" + name +
              " as_nobody /usr/sbin/miiprobe " + interface + "\n" + "vmcase_run regs-" + name +
              " miiregs " + interface + "\n" + "vmcase_run regs-user-" + name +
              " as_nobody /usr/bin/miiregs " + interface + "\n";
  }
  // A slave must be down to be enslaved; the bond brings it up with itself, and its carrier
  // follows (10 s at the guest's pace).
  script +=
      "echo +eth0 > /sys/class/net/bond0/bonding/slaves\n"
      "ip link set bond0 up\n"
      "vmguest_wait 10 grep -qsx 1 /sys/class/net/bond0/carrier\n"
      "vmcase_run bond-slave miiprobe bond0\n"
      "vmcase_run regs-bond-slave miiregs bond0\n"
      "vmcase_run user-bond-slave as_nobody /usr/sbin/miiprobe bond0\n";
  Case c{.name = "miiprobe-others-" + BuildName(build),
         .build = build,
         .script = script,
         .modules = {"e1000", "bonding", "bridge", "ipip"}};
  auto outcome = BootProbeCase(c, "e1000");
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.name);
    std::string name = d.name;
    ExpectRun(RunOf(outcome, name), d.rootOut, d.rootErr, d.rootStatus);
    ExpectRun(RunOf(outcome, "user-" + name), "",
              PhyFailure(d.interface, "Operation not permitted"), 1);
    std::cout << d.name << " (" << d.interface << "):\n"
              << RunOf(outcome, "regs-" + name).out << "as nobody:\n"
              << RunOf(outcome, "regs-user-" + name).out;
  }
  {
    SCOPED_TRACE("bond with the e1000 enslaved");
    ExpectRun(RunOf(outcome, "bond-slave"), kLink, "", 0);
    ExpectRun(RunOf(outcome, "user-bond-slave"), "", PhyFailure("bond0", "Operation not permitted"),
              1);
    std::cout << "bond0 with eth0 (e1000) enslaved:\n" << RunOf(outcome, "regs-bond-slave").out;
  }
  std::cout << "guest run " << outcome.seconds << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Builds, OtherDriversOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& test) { return BuildName(test.param); });

}  // namespace
}  // namespace vmtest
