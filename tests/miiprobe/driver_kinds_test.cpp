// miiprobe against drivers that take the MII requests under different numbers: the
// device-private ones only (older drivers), the standard SIOCGMIIPHY/SIOCGMIIREG only (most
// current drivers, which the kernel's refusal of the private range with EOPNOTSUPP hides),
// both, or neither. Fault guarded against: a probe that stops at that refusal and reports no
// link on a driver that can tell, or that sends the standard numbers where the private ones
// answered or failed for another reason; a failure shows the answer, the messages or the
// logged request numbers of a row.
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
const std::vector<unsigned> kFirstPhyRequest = {kPrivatePhyRequest};

// The situations, as lines of the driver's set-up.
constexpr const char* kLinkUp = "register 1 0x786d";  // 10/100 abilities, autonegotiated, link
constexpr const char* kLinkDown = "register 1 0x7869";
constexpr const char* kStatusReadFails = "register 1 0x786d\nfail register 1 EIO";
constexpr const char* kFirstRequestFails = "register 1 0x786d\nfail phy-address EIO private";

const std::string kReadFailure = "SIOCGMIIREG on emu0 failed: Input/output error\n";
const std::string kNotSupported = "SIOCGMIIPHY on emu0 failed: Operation not supported\n";
const std::string kPhyFailure = "SIOCGMIIPHY on emu0 failed: Input/output error\n";

struct Case {
  const char* answers;    // the driver kind
  const char* situation;  // more set-up lines
  std::string_view out;
  std::string err;
  int status;
  std::vector<unsigned> requests;  // the numbers in the driver's log, in order
};

class DriverKindsTest : public EmulatedDriverTest {
 protected:
  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("answers ") + c.answers + "\n" + c.situation);
      auto result = Probe(std::string("answers ") + c.answers + "\n" + c.situation, {kInterface});
      EXPECT_EQ(Visible(result.out), Visible(std::string(c.out)));
      EXPECT_EQ(Visible(result.err), Visible(c.err));
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(HexList(RequestNumbers()), HexList(c.requests));
    }
  }
};

TEST_F(DriverKindsTest, TriesTheStandardNumbersOnlyWhenThePrivateOnesAreNotSupported) {
  ExpectCases({
      {"private", kLinkUp, kLink, "", 0, kPrivateProbe},
      {"private", kLinkDown, kNoLink, "", 1, kPrivateProbe},
      {"private", kStatusReadFails, kNoLink, kReadFailure, 1, kPrivateProbe},
      {"private", kFirstRequestFails, "", kPhyFailure, 1, kFirstPhyRequest},

      {"standard", kLinkUp, kLink, "", 0, kStandardProbe},
      {"standard", kLinkDown, kNoLink, "", 1, kStandardProbe},
      {"standard", kStatusReadFails, kNoLink, kReadFailure, 1, kStandardProbe},
      {"standard", kFirstRequestFails, "", kPhyFailure, 1, kFirstPhyRequest},

      {"both", kLinkUp, kLink, "", 0, kPrivateProbe},
      {"both", kLinkDown, kNoLink, "", 1, kPrivateProbe},
      {"both", kStatusReadFails, kNoLink, kReadFailure, 1, kPrivateProbe},
      {"both", kFirstRequestFails, "", kPhyFailure, 1, kFirstPhyRequest},

      {"none", kLinkUp, "", kNotSupported, 1, kBothPhyRequests},
      {"none", kLinkDown, "", kNotSupported, 1, kBothPhyRequests},
      {"none", kStatusReadFails, "", kNotSupported, 1, kBothPhyRequests},
      {"none", kFirstRequestFails, "", kPhyFailure, 1, kFirstPhyRequest},
  });
}

// When the standard number fails too, whatever its error, the message is the first refusal's.
TEST_F(DriverKindsTest, ReportsThePrivateRefusalWhenTheStandardRequestFailsToo) {
  ExpectCases({
      {"standard", "register 1 0x786d\nfail phy-address EIO standard", "", kNotSupported, 1,
       kBothPhyRequests},
      {"none", "register 1 0x786d\nfail phy-address ENODEV standard", "", kNotSupported, 1,
       kBothPhyRequests},
  });
}

// The second PHY request goes out as the first did, with only the name set, and the reads
// under the standard number carry the address it gave.
TEST_F(DriverKindsTest, SendsTheStandardRequestsLikeThePrivateOnes) {
  const std::string zeroRest(2 * (sizeof(struct ifreq) - 24), '0');
  auto result =
      Probe(std::string(kLinkUp) + "\nanswers standard\nphy-address 0x0123", {kInterface});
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
  EXPECT_EQ(requests[0].result, "errno:" + std::to_string(EOPNOTSUPP));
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

}  // namespace
}  // namespace probetest
