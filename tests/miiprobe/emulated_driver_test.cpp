// miiprobe against the emulated MII driver: the requests it sends, the decision on the status
// register, and its messages when the driver refuses a request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "probe_support.h"

namespace probetest {
namespace {

using testsupport::Visible;

// A PHY with every ability of a 10/100 PHY, autonegotiation complete and the link up.
constexpr const char* kLinkedPhy = "register 1 0x786d";

struct Case {
  const char* what;
  std::string setup;  // lines of the driver's configuration
  std::string_view out;
  int status;
  std::string err;
};

std::string RegisterFailure(const std::string& name, const std::string& text) {
  return "SIOCGMIIREG on " + name + " failed: " + text + "\n";
}

class ProbeTest : public EmulatedDriverTest {
 protected:
  void ExpectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      auto result = Probe(c.setup, {kInterface});
      EXPECT_EQ(Visible(result.out), Visible(std::string(c.out)));
      EXPECT_EQ(Visible(result.err), Visible(c.err));
      EXPECT_EQ(result.status, c.status);
      // A failed read does not end the probe: the PHY request and all eight reads are made.
      EXPECT_EQ(Requests().size(), 9u);
    }
  }
};

TEST_F(ProbeTest, DecidesOnTheStatusRegister) {
  ExpectCases({
      {"link status alone", "register 1 0x0004", kLink, 0, ""},
      {"link with abilities and autonegotiation complete", kLinkedPhy, kLink, 0, ""},
      {"every bit but jabber and remote fault", "register 1 0xffed", kLink, 0, ""},
      {"abilities without link status", "register 1 0x7869", kNoLink, 1, ""},
      {"link with jabber", "register 1 0x0006", kNoLink, 1, ""},
      {"link with remote fault", "register 1 0x0014", kNoLink, 1, ""},
      {"link with jabber and remote fault", "register 1 0x787f", kNoLink, 1, ""},
      {"all ones", "register 1 0xffff", kNoLink, 1, ""},
      {"no PHY at the address the driver gives: reads 0xFFFF",
       "register 1 0x786d\nphy-address 1\nphy-at 2", kNoLink, 1, ""},
      {"the read of register 1 fails", "register 1 0x786d\nfail register 1 EIO", kNoLink, 1,
       RegisterFailure(kInterface, "Input/output error")},
  });
}

// The status register latches a link failure low, and jabber and remote fault high, until it
// is read; one read is a look at the past, not only at the present.
TEST_F(ProbeTest, SeesWhatTheStatusRegisterLatched) {
  ExpectCases({
      {"the link failed and came back", "register 1 0x786d\nlink down\nlink up", kNoLink, 1, ""},
      {"the link is down", "register 1 0x786d\nlink down", kNoLink, 1, ""},
      {"the link came up", "register 1 0x7869\nlink up", kLink, 0, ""},
      {"a jabber came and went", "register 1 0x786d\njabber on\njabber off", kNoLink, 1, ""},
      {"a remote fault came and went", "register 1 0x786d\nremote-fault on\nremote-fault off",
       kNoLink, 1, ""},
  });
}

// Fault guarded against: a PHY that forgets between two probes what its status register
// latched. The PHY stays powered between runs of the probe, so after a link that dropped and
// came back the first probe sees no link and the next one the link; a failure shows the same
// answer twice. Both ways of reading the register reach the one PHY.
TEST_F(ProbeTest, SeesALatchedLinkFailureOnceInTwoProbes) {
  if (!TestHasNetAdmin()) GTEST_SKIP() << kNeedsNetAdmin;
  for (const char* answers : {"private", "standard"}) {
    SCOPED_TRACE(answers);
    const std::string setup = std::string(kLinkedPhy) + "\nlink down\nlink up\nanswers " + answers +
                              "\nstate " + InFolder(std::string(answers) + ".phy");
    auto first = Probe(setup, {kInterface});
    EXPECT_EQ(first.out, kNoLink);
    EXPECT_EQ(Visible(first.err), "");
    EXPECT_EQ(first.status, 1);
    auto second = Probe(setup, {kInterface});
    EXPECT_EQ(second.out, kLink);
    EXPECT_EQ(Visible(second.err), "");
    EXPECT_EQ(second.status, 0);
  }
}

TEST_F(ProbeTest, ReportsFailedReadsAndGoesOn) {
  std::string allEight;
  for (int i = 0; i < 8; ++i)
    allEight += RegisterFailure(kInterface, "Input/output error");
  ExpectCases({
      {"register 0 fails", std::string(kLinkedPhy) + "\nfail register 0 EIO", kLink, 0,
       RegisterFailure(kInterface, "Input/output error")},
      {"registers 3 and 7 fail, each with its own error",
       std::string(kLinkedPhy) + "\nfail register 3 EIO\nfail register 7 ETIMEDOUT", kLink, 0,
       RegisterFailure(kInterface, "Input/output error") +
           RegisterFailure(kInterface, "Connection timed out")},
      {"all eight fail", std::string(kLinkedPhy) + "\nfail register all EIO", kNoLink, 1, allEight},
  });
}

// Standard output made unwritable in the probe's process before it starts.
void ToFullDevice() {
  int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  close(full);
}

void CloseStandardOutput() { close(STDOUT_FILENO); }

void ToPipeWithoutReader() {
  int ends[2];
  if (pipe(ends) != 0) _exit(126);
  close(ends[0]);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
}

// Fault guarded against: an answer that cannot be written vanishes without a word, or a pipe
// whose reader has gone ends the probe by SIGPIPE, whose status (141) says nothing about the
// link. A failure shows an empty standard error, or that status. The probe is whole all the
// same: its messages before the answer stay, and the status is the link's.
TEST_F(ProbeTest, TellsAnAnswerThatCannotBeWrittenAndStillGivesTheLinkAsStatus) {
  struct OutputCase {
    const char* what;
    std::function<void()> unwritable;
    std::string setup;
    int status;
    std::string err;
  };
  const std::string failedRead = RegisterFailure(kInterface, "Input/output error");
  const std::vector<OutputCase> cases = {
      {"/dev/full, a link", ToFullDevice, kLinkedPhy, 0,
       "standard output: No space left on device\n"},
      {"/dev/full, no link", ToFullDevice, "register 1 0x7869", 1,
       "standard output: No space left on device\n"},
      {"closed, a link", CloseStandardOutput, kLinkedPhy, 0,
       "standard output: Bad file descriptor\n"},
      {"closed, no link", CloseStandardOutput, "register 1 0x7869", 1,
       "standard output: Bad file descriptor\n"},
      {"a pipe without reader, a link", ToPipeWithoutReader, kLinkedPhy, 0,
       "standard output: Broken pipe\n"},
      {"a pipe without reader, no link", ToPipeWithoutReader, "register 1 0x7869", 1,
       "standard output: Broken pipe\n"},
      {"/dev/full after a failed read", ToFullDevice,
       std::string(kLinkedPhy) + "\nfail register 0 EIO", 0,
       failedRead + "standard output: No space left on device\n"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = Probe(c.setup, {kInterface}, Caller::kAsTheTest, c.unwritable);
    EXPECT_EQ(Visible(result.err), Visible(c.err));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Requests().size(), 9u) << "the probe is made as always";
  }
}

// One PHY request carrying nothing but the name, then registers 0 to 7 in order, each sent
// with the PHY address as the driver gave it, whatever its value.
TEST_F(ProbeTest, SendsThePhyRequestThenReadsRegistersZeroToSeven) {
  const std::string zeroRest(2 * (sizeof(struct ifreq) - 24), '0');
  for (unsigned address : {0u, 1u, 31u, 0x0123u, 0xFFFFu}) {
    SCOPED_TRACE("PHY address " + std::to_string(address));
    auto result =
        Probe(std::string(kLinkedPhy) + "\nphy-address " + std::to_string(address), {kInterface});
    EXPECT_EQ(result.out, kLink);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 9u);
    const Request& phy = requests[0];
    EXPECT_TRUE(phy.answered);
    EXPECT_EQ(phy.number, kPrivatePhyRequest);
    EXPECT_EQ(phy.name, NameField(kInterface));
    EXPECT_EQ(phy.phy | phy.reg | phy.in | phy.out, 0u) << "only the name may be set";
    EXPECT_EQ(phy.rest, zeroRest);
    for (unsigned location = 0; location < 8; ++location) {
      SCOPED_TRACE("read " + std::to_string(location));
      const Request& read = requests[location + 1];
      EXPECT_TRUE(read.answered);
      EXPECT_EQ(read.number, kPrivateReadRequest);
      EXPECT_EQ(read.name, NameField(kInterface));
      EXPECT_EQ(read.phy, address);
      EXPECT_EQ(read.reg, location);
      EXPECT_EQ(read.in, 0u) << "a read leaves the value to write alone";
      EXPECT_EQ(read.rest, zeroRest);
    }
  }
}

// After a refused PHY request the standard number is asked once, and here it is refused as
// well: no register is read, and no third PHY request is made.
TEST_F(ProbeTest, ReportsARefusedPhyRequestAndReadsNothing) {
  if (!TestHasNetAdmin()) GTEST_SKIP() << kNeedsNetAdmin;
  struct Refusal {
    const char* error;
    const char* text;
  };
  const std::vector<Refusal> refusals = {
      {"EOPNOTSUPP", "Operation not supported"},
      {"EBUSY", "Device or resource busy"},
      {"EPERM", "Operation not permitted"},
  };
  for (const auto& [error, text] : refusals) {
    SCOPED_TRACE(error);
    auto result = Probe(std::string(kLinkedPhy) + "\nfail phy-address " + error, {kInterface});
    EXPECT_EQ(Visible(result.err),
              Visible(std::string("SIOCGMIIPHY on emu0 failed: ") + text + "\n"));
    EXPECT_EQ(Visible(result.out), "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(HexList(RequestNumbers()), HexList({kPrivatePhyRequest, kStandardPhyRequest}))
        << "no register is read after the PHY requests failed";
  }
}

TEST_F(ProbeTest, ProbesEth0WhenNoInterfaceIsNamed) {
  auto result = Probe(std::string(kLinkedPhy) + "\ninterface eth0", {});
  EXPECT_EQ(result.out, kLink);
  EXPECT_EQ(result.status, 0);
  auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests[0].answered);
  EXPECT_EQ(requests[0].name, NameField("eth0"));
}

TEST_F(ProbeTest, IgnoresArgumentsAfterTheInterfaceName) {
  auto result = Probe(kLinkedPhy, {kInterface, "eth0", "--help"});
  EXPECT_EQ(result.out, kLink);
  EXPECT_EQ(Visible(result.err), "");
  EXPECT_EQ(result.status, 0);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 9u);
  for (const auto& request : requests)
    EXPECT_EQ(request.name, NameField(kInterface));
}

// An empty argument is a name, not a missing one: the requests go out with an empty name
// field (to the kernel, which knows no such interface), and "eth0" is not asked about. The
// message shows the name as given, empty, with or without the privilege to ask.
TEST_F(ProbeTest, SendsAnEmptyNameAsGiven) {
  for (Caller caller : {Caller::kAsTheTest, Caller::kWithoutNetAdmin}) {
    SCOPED_TRACE(caller == Caller::kAsTheTest ? "as the test" : "without CAP_NET_ADMIN");
    auto result = Probe(std::string(kLinkedPhy) + "\ninterface eth0", {""}, caller);
    EXPECT_EQ(Visible(result.err), "SIOCGMIIPHY on  failed: No such device\n");
    EXPECT_EQ(Visible(result.out), "");
    EXPECT_EQ(result.status, 1);
    auto requests = Requests();
    EXPECT_EQ(HexList(RequestNumbers()), HexList({kPrivatePhyRequest, kStandardPhyRequest}));
    for (const Request& request : requests)
      EXPECT_FALSE(request.answered || request.refused) << "eth0 was probed";
  }
}

// The register message names the interface as the record holds it; the longest name that a
// record holds is 15 characters.
TEST_F(ProbeTest, NamesTheInterfaceInTheRegisterMessage) {
  const std::string name = "abcdefghijklmno";
  auto result =
      Probe(std::string(kLinkedPhy) + "\ninterface " + name + "\nfail register 5 EIO", {name});
  EXPECT_EQ(Visible(result.err), Visible(RegisterFailure(name, "Input/output error")));
  EXPECT_EQ(result.out, kLink);
  EXPECT_EQ(result.status, 0);
}

// Fault guarded against: the kernel reads only the first 15 characters of the name field, so a
// longer name sent to it probes the interface those 15 characters name and reports its link as
// the link of an interface that does not exist. Here the driver answers for the 15-character
// name as the kernel would; a failure shows up as requests in the log or "You have a link.".
TEST_F(ProbeTest, SendsNothingForANameOfSixteenCharactersOrMore) {
  const std::string prefix = "abcdefghijklmno";
  auto control = Probe(std::string(kLinkedPhy) + "\ninterface " + prefix, {prefix});
  ASSERT_EQ(control.out, kLink) << "the driver does not answer for " << prefix;
  for (const std::string& name : {prefix + "p", prefix + "pq", prefix + std::string(49, 'x')}) {
    SCOPED_TRACE(name);
    auto result = Probe(std::string(kLinkedPhy) + "\ninterface " + prefix, {name});
    EXPECT_EQ(Visible(result.err), Visible("SIOCGMIIPHY on " + name + " failed: No such device\n"));
    EXPECT_EQ(Visible(result.out), "");
    EXPECT_EQ(result.status, 1);
    ASSERT_TRUE(LogExists()) << "the emulated driver was not loaded";
    EXPECT_TRUE(Requests().empty()) << "no ioctl at all may be made";
  }
}

}  // namespace
}  // namespace probetest
