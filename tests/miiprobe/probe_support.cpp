/*
 * Starts miiprobe with a chosen set of privileges and turns what the preloaded driver logged into
 * records the tests can compare. Probe writes a configuration file that names the log, then runs
 * the options ProbeOptions built, with the driver library added to the environment. Requests
 * parses that log afresh on each call, and RequestNumbers reduces its result to the numbers. Both
 * therefore have something to read only after a Probe.
 */
#include "probe_support.h"

#include <linux/capability.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capabilities.h"

namespace probetest {

testsupport::RunOptions ProbeOptions(const std::vector<std::string>& arguments, Caller caller) {
  testsupport::RunOptions options;
  // For kAsTheTest inChild stays an empty function, which Probe has to check for.
  if (caller == Caller::kWithoutNetAdmin)
    options.inChild = [] { testsupport::DropCapabilityOrExit(CAP_NET_ADMIN); };
  options.argv.push_back(testsupport::BuiltProgram("miiprobe"));
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.stdinPath = "/dev/null";
  options.timeoutSeconds = 10;
  return options;
}

bool TestHasNetAdmin() { return testsupport::HasEffectiveCapability(CAP_NET_ADMIN); }

std::string HexList(const std::vector<unsigned>& numbers) {
  std::string list;
  char number[16];
  for (unsigned n : numbers) {
    std::snprintf(number, sizeof number, "%s0x%04x", list.empty() ? "" : " ", n);
    list += number;
  }
  return list;
}

std::string NameField(std::string_view name) {
  std::string field;
  char pair[3];
  // Always 32 digits: "emu0" gives 656d7530 and then 24 zeros.
  for (size_t i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x",
                  i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    field += pair;
  }
  return field;
}

namespace {

// "key=value" out of a log line's words.
std::string Value(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    // The match includes the "=" and must start the word, so a longer key that begins or ends with
    // this one is not taken for it.
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  ADD_FAILURE() << "no " << key << " in the log line: " << line;
  return "";
}

unsigned Hex(const std::string& text) {
  return static_cast<unsigned>(std::stoul(text, nullptr, 16));
}

}  // namespace

// A fatal failure here keeps the test body from running with paths such as "/config" in the root
// folder.
void EmulatedDriverTest::SetUp() { ASSERT_FALSE(folder_.empty()) << "no folder for the driver"; }

testsupport::RunResult EmulatedDriverTest::Probe(const std::string& setup,
                                                 const std::vector<std::string>& arguments,
                                                 Caller caller, std::function<void()> inChild) {
  std::string config = folder_ + "/config";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // program starts.
  std::ofstream(config) << "interface " << kInterface << "\nlog " << folder_ << "/log\n"
                        << setup << "\n";
  auto options = ProbeOptions(arguments, caller);
  if (inChild) {
    // Calling an empty std::function throws, hence the test of callerSetup.
    options.inChild = [callerSetup = std::move(options.inChild), inChild = std::move(inChild)] {
      if (callerSetup) callerSetup();
      inChild();
    };
  }
  options.env = {{"LD_PRELOAD", MIIEMU_LIBRARY}, {"MIIEMU_CONFIG", config}};
  return testsupport::Run(options);
}

// Tells a missing log from an empty one; Requests returns no records for either.
bool EmulatedDriverTest::LogExists() const { return std::filesystem::exists(folder_ + "/log"); }

std::string EmulatedDriverTest::InFolder(const std::string& name) const {
  return folder_ + "/" + name;
}

std::vector<Request> EmulatedDriverTest::Requests() const {
  std::vector<Request> requests;
  std::ifstream log(folder_ + "/log");
  for (std::string line; std::getline(log, line);) {
    Request request;
    request.answered = line.rfind("answered ", 0) == 0;
    request.refused = line.rfind("refused ", 0) == 0;
    request.number = Hex(Value(line, "request"));
    // A line of any other kind needs only its request number; the other fields keep their
    // defaults.
    if (request.answered || request.refused) {
      request.name = Value(line, "name");
      request.phy = Hex(Value(line, "phy"));
      request.reg = Hex(Value(line, "reg"));
      request.in = Hex(Value(line, "in"));
      request.out = Hex(Value(line, "out"));
      request.rest = Value(line, "rest");
      request.result = Value(line, "result");
    }
    requests.push_back(request);
  }
  return requests;
}

std::vector<unsigned> EmulatedDriverTest::RequestNumbers() const {
  std::vector<unsigned> numbers;
  for (const Request& request : Requests())
    numbers.push_back(request.number);
  return numbers;
}

}  // namespace probetest
