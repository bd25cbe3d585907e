// Runs the built miiprobe as a user would, against the real kernel or with the emulated MII
// driver preloaded, and reads back the requests that the emulated driver answered.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace probetest {

inline constexpr std::string_view kLink = "You have a link.\n";
inline constexpr std::string_view kNoLink = "You don't have a link.\n";

// The request numbers as the kernel knows them: the device-private pair, and the standard
// SIOCGMIIPHY and SIOCGMIIREG.
inline constexpr unsigned kPrivatePhyRequest = 0x89F0;
inline constexpr unsigned kPrivateReadRequest = 0x89F1;
inline constexpr unsigned kStandardPhyRequest = 0x8947;
inline constexpr unsigned kStandardReadRequest = 0x8948;

// Who runs miiprobe: the test's own user (root, in the suite's usual run), or the same user
// with CAP_NET_ADMIN dropped for good, as an ordinary user runs it.
enum class Caller { kAsTheTest, kWithoutNetAdmin };

// miiprobe with these arguments (argv[1] on), against the real kernel.
testsupport::RunOptions ProbeOptions(const std::vector<std::string>& arguments,
                                     Caller caller = Caller::kAsTheTest);

// Whether the test itself may make the standard MII requests: the kernel (and the emulated
// driver, as the kernel does) refuses them with EPERM to a process without CAP_NET_ADMIN.
bool TestHasNetAdmin();
inline constexpr const char* kNeedsNetAdmin =
    "needs CAP_NET_ADMIN (root) for the standard MII requests, which the kernel refuses "
    "without it";

// One line of the emulated driver's log.
struct Request {
  bool answered = false;  // the driver took it and gave its answer
  bool refused = false;   // the driver failed it; neither: passed on to the kernel
  unsigned number = 0;
  std::string name;  // the 16 bytes of the name field, in hex
  unsigned phy = 0, reg = 0, in = 0, out = 0;
  std::string rest;    // the record's bytes after the MII data, in hex
  std::string result;  // "0x...." or "errno:N"
};

// Request numbers as a failure message should show them: "0x89f0 0x8947".
std::string HexList(const std::vector<unsigned>& numbers);

// The name field that a name of up to 15 characters gives: the name, then zero bytes.
std::string NameField(std::string_view name);

// Each test gets its own folder for the driver's set-up and log.
class EmulatedDriverTest : public ::testing::Test {
 protected:
  static constexpr const char* kInterface = "emu0";

  void SetUp() override;

  // Runs miiprobe with the emulated driver answering for "emu0", set up by `setup` (lines of
  // the driver's configuration, which may name another interface); `inChild` runs in its
  // process before it starts, after the caller's privileges are set.
  testsupport::RunResult Probe(const std::string& setup, const std::vector<std::string>& arguments,
                               Caller caller = Caller::kAsTheTest,
                               std::function<void()> inChild = {});
  std::vector<Request> Requests() const;         // the driver's log of the last Probe
  std::vector<unsigned> RequestNumbers() const;  // the numbers of those requests, in order
  bool LogExists() const;
  std::string InFolder(const std::string& name) const;  // a path in the test's own folder

 private:
  testsupport::TempDir dir_;
  const std::string& folder_ = dir_.path();
};

}  // namespace probetest
