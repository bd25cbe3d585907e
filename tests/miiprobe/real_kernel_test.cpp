// miiprobe against the kernel of the machine it runs on, as the test's user and without
// CAP_NET_ADMIN: interfaces that do not exist, a driver that does not answer the PHY request,
// and a socket that cannot be opened.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "probe_support.h"

namespace probetest {
namespace {

using testsupport::Visible;

std::string PhyFailure(const std::string& name, const std::string& text) {
  return "SIOCGMIIPHY on " + name + " failed: " + text + "\n";
}

void ExpectPhyFailure(const testsupport::RunResult& result, const std::string& name,
                      const std::string& text) {
  EXPECT_EQ(Visible(result.err), Visible(PhyFailure(name, text)));
  EXPECT_EQ(Visible(result.out), "");
  EXPECT_EQ(result.status, 1);
}

// For a name no interface has, the kernel answers "No such device" to the private request;
// to the standard one it answers the same, or, to a caller without CAP_NET_ADMIN, "Operation
// not permitted" before it looks at the name. The name is what the user must mend.
TEST(RealKernel, ReportsAnInterfaceThatDoesNotExist) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string name;  // as the message shows it
  };
  const Case cases[] = {
      {"an unknown name", {"nosuchmii0"}, "nosuchmii0"},
      {"the empty name", {""}, ""},
      {"the empty name, with an interface that exists after it", {"", "lo"}, ""},
      {"a name of 20 characters, shown whole", {"abcdefghijklmnopqrst"}, "abcdefghijklmnopqrst"},
  };
  for (Caller caller : {Caller::kAsTheTest, Caller::kWithoutNetAdmin}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (caller == Caller::kAsTheTest ? ", as the test" : ", without CAP_NET_ADMIN"));
      ExpectPhyFailure(testsupport::Run(ProbeOptions(c.arguments, caller)), c.name,
                       "No such device");
    }
  }
}

// The error with which the kernel itself refuses a PHY request on an interface.
int KernelPhyRequestError(const char* name, unsigned long number) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return errno;
  ifreq record{};
  std::strncpy(record.ifr_name, name, IFNAMSIZ - 1);
  int error = ioctl(fd, number, &record) < 0 ? errno : 0;
  close(fd);
  return error;
}

// The loopback driver answers no MII request under either number: the interface exists and
// has no MII, which is the reason given. Without CAP_NET_ADMIN the standard request cannot
// be asked, and that is the reason.
TEST(RealKernel, ReportsTheReasonWhenTheDriverDoesNotAnswer) {
  ASSERT_EQ(KernelPhyRequestError("lo", SIOCDEVPRIVATE), EOPNOTSUPP)
      << "the loopback interface's private request was not refused as unsupported";
  ExpectPhyFailure(testsupport::Run(ProbeOptions({"lo"}, Caller::kWithoutNetAdmin)), "lo",
                   "Operation not permitted");
  if (!TestHasNetAdmin()) GTEST_SKIP() << kNeedsNetAdmin;
  ASSERT_EQ(KernelPhyRequestError("lo", SIOCGMIIPHY), EOPNOTSUPP)
      << "the loopback interface's standard request was not refused as unsupported";
  ExpectPhyFailure(testsupport::Run(ProbeOptions({"lo"})), "lo", "Operation not supported");
}

// The dynamic loader needs a free descriptor of its own, so the limit is lowered after it has
// finished, by a preloaded library, to the three descriptors of the standard streams.
TEST(RealKernel, ReportsASocketThatCannotBeOpened) {
  auto options = ProbeOptions({"lo"});
  options.env = {{"LD_PRELOAD", FDLIMIT_LIBRARY}, {"FDLIMIT_NOFILE", "3"}};
  // In a sanitized build the leak check at exit reads /proc, for which no descriptor is left.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.env.emplace_back("ASAN_OPTIONS",
                           std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
  auto result = testsupport::Run(options);
  EXPECT_EQ(Visible(result.err), "socket: Too many open files\n");
  EXPECT_EQ(Visible(result.out), "");
  EXPECT_EQ(result.status, 255);
}

// Fault guarded against: the kernel cuts the name field at its 16th byte, so a name of 16
// characters sent to it probes the interface its first 15 characters name. In a network
// namespace of its own the test makes that interface; a failure shows the veth driver's
// answer ("Operation not supported") for an interface that does not exist.
class LongNameTest : public ::testing::Test {
 protected:
  static constexpr const char* kShortName = "miiprobe0123456";  // 15 characters
  static constexpr const char* kPeer = "miiprobepeer";

  void SetUp() override {
    unshare_ = testsupport::FindOnPath("unshare");
    ip_ = testsupport::FindOnPath("ip");
    ASSERT_FALSE(unshare_.empty() || ip_.empty())
        << "needs unshare (util-linux) and ip (iproute2); .ci/install-deps installs them";
    // Making a network namespace takes CAP_SYS_ADMIN, which no install gives.
    auto trial = InNamespace("true", {});
    if (trial.status != 0) {
      GTEST_SKIP() << "cannot make a network namespace with a veth pair here (not root?): "
                   << Visible(trial.err);
    }
  }

  // Runs `program` in a new network namespace that holds the veth pair kShortName-kPeer.
  testsupport::RunResult InNamespace(const std::string& program,
                                     const std::vector<std::string>& arguments) {
    testsupport::RunOptions options;
    options.argv = {unshare_,
                    "--net",
                    "/bin/sh",
                    "-c",
                    "\"$0\" link add \"$1\" type veth peer name \"$2\" || exit 125; shift 2; "
                    "exec \"$@\"",
                    ip_,
                    kShortName,
                    kPeer,
                    program};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdinPath = "/dev/null";
    options.timeoutSeconds = 20;
    return testsupport::Run(options);
  }

  std::string unshare_, ip_;
};

TEST_F(LongNameTest, DoesNotProbeTheInterfaceNamedByTheFirstFifteenCharacters) {
  const std::string miiprobe = testsupport::BuiltProgram("miiprobe");
  auto exists = InNamespace(miiprobe, {kShortName});
  ASSERT_EQ(exists.status, 1) << exists.err;
  ASSERT_NE(exists.err, PhyFailure(kShortName, "No such device")) << "the veth was not made";

  for (const std::string& name :
       {std::string(kShortName) + "7", std::string(kShortName) + "78abcdefghij"}) {
    SCOPED_TRACE(name);
    ExpectPhyFailure(InNamespace(miiprobe, {name}), name, "No such device");
  }
}

}  // namespace
}  // namespace probetest
