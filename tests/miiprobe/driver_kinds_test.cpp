// miiprobe against the kinds of driver an interface can have, for root and for a user
// without CAP_NET_ADMIN: drivers that take the MII requests under the device-private numbers
// only (older drivers), under the standard SIOCGMIIPHY/SIOCGMIIREG only (most current
// drivers, which the kernel's refusal of the private range with EOPNOTSUPP hides, and which
// the kernel lets only a caller with CAP_NET_ADMIN ask), both, or neither, and drivers whose
// private numbers are commands of their own (a bond's enslave request, a bridge's or a
// tunnel's commands that read a pointer). Fault guarded against: a probe that reports a
// reason the user cannot act on (a bond that "does not exist", "not supported" where a
// privilege is missing), that stops at the kernel's refusal on a driver that can tell, that
// sends a third PHY request, a standard number after the private one was answered, or a read
// before a PHY request was answered; a failure shows the row's answer, messages, or the
// logged requests.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cerrno>
#include <string>
#include <vector>

#include "probe_support.h"

namespace probetest {
namespace {

using testsupport::Visible;

// The numbers of the PHY requests, then eight reads under `readRequest`.
std::vector<unsigned> PhyThenReads(std::vector<unsigned> phyRequests, unsigned readRequest) {
  phyRequests.insert(phyRequests.end(), 8, readRequest);
  return phyRequests;
}

// What the driver's log shows for each way a probe can go.
const std::vector<unsigned> kPrivateProbe = PhyThenReads({kPrivatePhyRequest}, kPrivateReadRequest);
const std::vector<unsigned> kStandardProbe =
    PhyThenReads({kPrivatePhyRequest, kStandardPhyRequest}, kStandardReadRequest);
const std::vector<unsigned> kBothPhyRequests = {kPrivatePhyRequest, kStandardPhyRequest};

// The situations, as lines of the driver's set-up.
constexpr const char* kLinkUp = "register 1 0x786d";  // 10/100 abilities, autonegotiated, link
constexpr const char* kLinkDown = "register 1 0x7869";
constexpr const char* kStatusReadFails = "register 1 0x786d\nfail register 1 EIO";
constexpr const char* kFirstRequestFails = "register 1 0x786d\nfail phy-address EIO private";

std::string PhyFailure(const std::string& name, const std::string& text) {
  return "SIOCGMIIPHY on " + name + " failed: " + text + "\n";
}

const std::string kReadFailure = "SIOCGMIIREG on emu0 failed: Input/output error\n";
const std::string kNotSupported = PhyFailure("emu0", "Operation not supported");
const std::string kNotPermitted = PhyFailure("emu0", "Operation not permitted");
const std::string kPhyFailure = PhyFailure("emu0", "Input/output error");

// What became of a PHY request, as the table of drivers says it: "answered", the
// error it was refused with, or "kernel" for a request the emulated driver left to the
// kernel (for a name that is not its interface's).
std::string Outcome(const Request& request) {
  if (request.answered) return "answered";
  if (!request.refused) return "kernel";
  if (request.result == "errno:" + std::to_string(EOPNOTSUPP)) return "EOPNOTSUPP";
  if (request.result == "errno:" + std::to_string(ENODEV)) return "ENODEV";
  if (request.result == "errno:" + std::to_string(EFAULT)) return "EFAULT";
  if (request.result == "errno:" + std::to_string(EPERM)) return "EPERM";
  if (request.result == "errno:" + std::to_string(EIO)) return "EIO";
  return request.result;
}

class DriverKindsTest : public EmulatedDriverTest {
 protected:
  struct Case {
    const char* what;
    std::string setup;  // lines of the driver's set-up
    Caller caller;
    std::string_view out;
    std::string err;
    int status;
    std::vector<unsigned> requests;             // the numbers in the driver's log, in order
    std::vector<std::string> phyOutcomes = {};  // of the PHY requests, when the row says
    std::string name = kInterface;              // the argument
  };

  // Runs every row; rows for root are left out, and the test marked skipped, when the test
  // runs without CAP_NET_ADMIN.
  void ExpectCases(const std::vector<Case>& cases) {
    int leftOut = 0;
    for (const Case& c : cases) {
      if (c.caller == Caller::kAsTheTest && !TestHasNetAdmin()) {
        ++leftOut;
        continue;
      }
      SCOPED_TRACE(std::string(c.what) +
                   (c.caller == Caller::kWithoutNetAdmin ? ", without CAP_NET_ADMIN" : ", root") +
                   "\n" + c.setup);
      auto result = Probe(c.setup, {c.name}, c.caller);
      EXPECT_EQ(Visible(result.out), Visible(std::string(c.out)));
      EXPECT_EQ(Visible(result.err), Visible(c.err));
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(HexList(RequestNumbers()), HexList(c.requests));
      if (c.phyOutcomes.empty()) continue;
      std::vector<std::string> outcomes;
      for (const Request& request : Requests()) {
        if (request.number == kPrivatePhyRequest || request.number == kStandardPhyRequest)
          outcomes.push_back(Outcome(request));
      }
      EXPECT_EQ(outcomes, c.phyOutcomes);
    }
    if (leftOut > 0) GTEST_SKIP() << leftOut << " rows left out: " << kNeedsNetAdmin;
  }
};

constexpr Caller kRoot = Caller::kAsTheTest;
constexpr Caller kUser = Caller::kWithoutNetAdmin;

// The drivers of a real system, each for root and for a user without CAP_NET_ADMIN: what the
// kernel and the driver answer under 0x89F0 and 0x8947, and what miiprobe makes of it.
TEST_F(DriverKindsTest, TellsEachUserTheReasonTheyCanActOn) {
  const std::string link = kLinkUp;
  const std::string failing = std::string(kFirstRequestFails) + "\nanswers private";
  const std::string bond = link + "\nprivate-commands enslave\nanswers standard";
  const std::string bridge = link + "\nprivate-commands pointer\nanswers none";
  const std::string noDevice = PhyFailure("nosuchmii0", "No such device");
  ExpectCases({
      // The kernel looks the name up for the private number; for the standard one it first
      // checks the privilege. Either way the name is what the user must mend.
      {"no interface of that name",
       link,
       kRoot,
       "",
       noDevice,
       1,
       kBothPhyRequests,
       {"kernel", "kernel"},
       "nosuchmii0"},
      {"no interface of that name",
       link,
       kUser,
       "",
       noDevice,
       1,
       kBothPhyRequests,
       {"kernel", "kernel"},
       "nosuchmii0"},

      {"a private-number driver",
       link + "\nanswers private",
       kRoot,
       kLink,
       "",
       0,
       kPrivateProbe,
       {"answered"}},
      {"a private-number driver",
       link + "\nanswers private",
       kUser,
       kLink,
       "",
       0,
       kPrivateProbe,
       {"answered"}},

      {"a private-number driver failing",
       failing,
       kRoot,
       "",
       kPhyFailure,
       1,
       kBothPhyRequests,
       {"EIO", "EOPNOTSUPP"}},
      {"a private-number driver failing",
       failing,
       kUser,
       "",
       kPhyFailure,
       1,
       kBothPhyRequests,
       {"EIO", "EPERM"}},

      {"standard numbers only (e1000)",
       link + "\nanswers standard",
       kRoot,
       kLink,
       "",
       0,
       kStandardProbe,
       {"EOPNOTSUPP", "answered"}},
      {"standard numbers only (e1000)",
       link + "\nanswers standard",
       kUser,
       "",
       kNotPermitted,
       1,
       kBothPhyRequests,
       {"EOPNOTSUPP", "EPERM"}},

      {"neither (virtio-net)",
       link + "\nanswers none",
       kRoot,
       "",
       kNotSupported,
       1,
       kBothPhyRequests,
       {"EOPNOTSUPP", "EOPNOTSUPP"}},
      {"neither (virtio-net)",
       link + "\nanswers none",
       kUser,
       "",
       kNotPermitted,
       1,
       kBothPhyRequests,
       {"EOPNOTSUPP", "EPERM"}},

      // 0x89F0 is the bond's enslave request, and the record's zero bytes name no slave.
      {"a bond", bond, kRoot, kLink, "", 0, kStandardProbe, {"ENODEV", "answered"}},
      {"a bond", bond, kUser, "", kNotPermitted, 1, kBothPhyRequests, {"EPERM", "EPERM"}},

      // 0x89F0 reads a pointer out of the record: the null pointer of its zero bytes.
      {"a bridge or an ipip tunnel",
       bridge,
       kRoot,
       "",
       kNotSupported,
       1,
       kBothPhyRequests,
       {"EFAULT", "EOPNOTSUPP"}},
      {"a bridge or an ipip tunnel",
       bridge,
       kUser,
       "",
       kNotPermitted,
       1,
       kBothPhyRequests,
       {"EFAULT", "EPERM"}},
  });
}

TEST_F(DriverKindsTest, TriesTheStandardNumbersAfterAnyFailureOfThePrivateOne) {
  auto row = [](const char* answers, const char* situation, std::string_view out,
                const std::string& err, int status, const std::vector<unsigned>& requests) {
    return Case{
        answers, std::string("answers ") + answers + "\n" + situation, kRoot, out, err, status,
        requests};
  };
  ExpectCases({
      row("private", kLinkUp, kLink, "", 0, kPrivateProbe),
      row("private", kLinkDown, kNoLink, "", 1, kPrivateProbe),
      row("private", kStatusReadFails, kNoLink, kReadFailure, 1, kPrivateProbe),
      row("private", kFirstRequestFails, "", kPhyFailure, 1, kBothPhyRequests),

      row("standard", kLinkUp, kLink, "", 0, kStandardProbe),
      row("standard", kLinkDown, kNoLink, "", 1, kStandardProbe),
      row("standard", kStatusReadFails, kNoLink, kReadFailure, 1, kStandardProbe),
      row("standard", kFirstRequestFails, kLink, "", 0, kStandardProbe),

      row("both", kLinkUp, kLink, "", 0, kPrivateProbe),
      row("both", kLinkDown, kNoLink, "", 1, kPrivateProbe),
      row("both", kStatusReadFails, kNoLink, kReadFailure, 1, kPrivateProbe),
      row("both", kFirstRequestFails, kLink, "", 0, kStandardProbe),

      row("none", kLinkUp, "", kNotSupported, 1, kBothPhyRequests),
      row("none", kLinkDown, "", kNotSupported, 1, kBothPhyRequests),
      row("none", kStatusReadFails, "", kNotSupported, 1, kBothPhyRequests),
      row("none", kFirstRequestFails, "", kPhyFailure, 1, kBothPhyRequests),
  });
}

// When the private request said nothing about the interface's MII, the standard request's
// own failure is the reason; when the driver failed the private request itself, that is.
TEST_F(DriverKindsTest, ReportsTheFailureThatSaysSomethingAboutTheInterface) {
  ExpectCases({
      {"standard numbers, failing",
       std::string(kLinkUp) + "\nanswers standard\n" + "fail phy-address EIO standard", kRoot, "",
       kPhyFailure, 1, kBothPhyRequests},
      {"neither, gone before the second request",
       std::string(kLinkUp) + "\nanswers none\n" + "fail phy-address ENODEV standard", kRoot, "",
       PhyFailure("emu0", "No such device"), 1, kBothPhyRequests},
      {"private numbers, busy under both", std::string(kLinkUp) + "\nfail phy-address EBUSY", kRoot,
       "", PhyFailure("emu0", "Device or resource busy"), 1, kBothPhyRequests},
      {"private numbers, refused by the driver's own privilege check",
       std::string(kLinkUp) + "\nfail phy-address EPERM private", kRoot, "", kNotPermitted, 1,
       kBothPhyRequests},
      {"a private-number driver that says the device has gone",
       std::string(kLinkUp) + "\nfail phy-address ENODEV private",
       kRoot,
       "",
       kNotSupported,
       1,
       kBothPhyRequests,
       {"ENODEV", "EOPNOTSUPP"}},
  });
}

// The second PHY request goes out as the first did, with only the name set, and the reads
// under the standard number carry the address it gave; so does a bond's, whose enslave
// request finds an empty slave name in those zero bytes.
TEST_F(DriverKindsTest, SendsTheStandardRequestsLikeThePrivateOnes) {
  if (!TestHasNetAdmin()) GTEST_SKIP() << kNeedsNetAdmin;
  const std::string zeroRest(2 * (sizeof(struct ifreq) - 24), '0');
  for (const char* kind : {"answers standard", "private-commands enslave\nanswers standard"}) {
    SCOPED_TRACE(kind);
    auto result = Probe(std::string(kLinkUp) + "\n" + kind + "\nphy-address 0x0123", {kInterface});
    EXPECT_EQ(result.out, kLink);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), kStandardProbe.size());
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE("PHY request " + std::to_string(i + 1));
      const Request& phy = requests[i];
      EXPECT_EQ(phy.name, NameField(kInterface));
      EXPECT_EQ(phy.phy | phy.reg | phy.in | phy.out, 0u) << "only the name may be set";
      EXPECT_EQ(phy.rest, zeroRest);
    }
    EXPECT_TRUE(requests[0].refused);
    EXPECT_TRUE(requests[1].answered);
    for (unsigned location = 0; location < 8; ++location) {
      SCOPED_TRACE("read " + std::to_string(location));
      const Request& read = requests[location + 2];
      EXPECT_TRUE(read.answered);
      EXPECT_EQ(read.name, NameField(kInterface));
      EXPECT_EQ(read.phy, 0x0123u);
      EXPECT_EQ(read.reg, location);
      EXPECT_EQ(read.in, 0u);
      EXPECT_EQ(read.rest, zeroRest);
    }
  }
}

}  // namespace
}  // namespace probetest
