// miiprobe against the kernel of the machine it runs on: interfaces that do not exist, a
// driver that does not answer the PHY request, and a socket that cannot be opened.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPhyFailure(testsupport::Run(ProbeOptions(c.arguments)), c.name, "No such device");
  }
}

// The error with which the kernel itself refuses the PHY request on an interface.
int KernelPhyRequestError(const char* name) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return errno;
  ifreq record{};
  std::strncpy(record.ifr_name, name, IFNAMSIZ - 1);
  int error = ioctl(fd, SIOCDEVPRIVATE, &record) < 0 ? errno : 0;
  close(fd);
  return error;
}

// The loopback driver answers no device-private request; the kernel's own reason is shown.
TEST(RealKernel, ReportsTheKernelsReasonWhenTheDriverDoesNotAnswer) {
  int error = KernelPhyRequestError("lo");
  ASSERT_NE(error, 0) << "the loopback driver answered the PHY request";
  ASSERT_NE(error, ENODEV) << "no loopback interface here";
  ExpectPhyFailure(testsupport::Run(ProbeOptions({"lo"})), "lo", std::strerror(error));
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
    unshare_ = FindOnPath("unshare");
    ip_ = FindOnPath("ip");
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
