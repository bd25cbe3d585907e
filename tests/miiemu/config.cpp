/*
 * Turns the set-up file into a Config in a single pass, one setting a line. LoadConfig hands each
 * line to ParseLine, which picks the setting by its first word and has the small word parsers
 * check the rest; each of these reports an unusable word by returning false, and that ends the
 * load at that line. Settings go into the Config as they are read, so a later line replaces an
 * earlier one, and the PHY goes through its conditions in file order. What depends on several
 * settings is worked out after the last line.
 */
#include "config.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace miiemu {
namespace {

constexpr std::pair<std::string_view, int> kErrnoNames[] = {
    {"EIO", EIO},       {"ENODEV", ENODEV},       {"EOPNOTSUPP", EOPNOTSUPP},
    {"EBUSY", EBUSY},   {"ETIMEDOUT", ETIMEDOUT}, {"EPERM", EPERM},
    {"EINVAL", EINVAL}, {"ENXIO", ENXIO},         {"EAGAIN", EAGAIN},
    {"EFAULT", EFAULT}, {"ENOTTY", ENOTTY},       {"ENOSYS", ENOSYS},
};

// Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10. *value may be
// overwritten even when the result is false.
bool ParseNumber(const std::string& word, long low, long high, long* value) {
  // strtol would turn an empty word into 0 with nothing left over, so a missing word would pass as
  // zero.
  if (word.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and leaves it alone on success, so an old value has
  // to be cleared first.
  errno = 0;
  *value = std::strtol(word.c_str(), &end, 0);
  return errno == 0 && *end == '\0' && *value >= low && *value <= high;
}

bool ParseErrno(const std::string& word, int* error) {
  for (const auto& [name, number] : kErrnoNames) {
    if (word == name) {
      *error = number;
      return true;
    }
  }
  long number = 0;
  // Zero is refused because the Config uses 0 for "no failure".
  if (!ParseNumber(word, 1, 4095, &number)) return false;
  *error = static_cast<int>(number);
  return true;
}

bool ParseSwitch(const std::string& word, std::string_view on, std::string_view off, bool* state) {
  if (word != on && word != off) return false;
  *state = word == on;
  return true;
}

// The words of "answers", and the number sets each one names.
constexpr std::pair<std::string_view, std::array<bool, kNumberSetCount>> kNumberSetWords[] = {
    {"private", {true, false}},
    {"standard", {false, true}},
    {"both", {true, true}},
    {"none", {false, false}},
};

bool ParseNumberSets(const std::string& word, std::array<bool, kNumberSetCount>* sets) {
  for (const auto& [name, named] : kNumberSetWords) {
    if (word == name) {
      *sets = named;
      return true;
    }
  }
  return false;
}

// kNone has no word: it is only the default, and no later line can bring it back.
constexpr std::pair<std::string_view, PrivateCommands> kPrivateCommandWords[] = {
    {"enslave", PrivateCommands::kEnslave},
    {"pointer", PrivateCommands::kPointer},
};

bool ParsePrivateCommands(const std::string& word, PrivateCommands* commands) {
  for (const auto& [name, named] : kPrivateCommandWords) {
    if (word == name) {
      *commands = named;
      return true;
    }
  }
  return false;
}

bool ParsePhyFailure(std::istringstream& words, Config* config) {
  std::string error, numbers;
  int number = 0;
  if (!(words >> error) || !ParseErrno(error, &number)) return false;
  if (!(words >> numbers)) numbers = "both";  // no word: under either number
  std::array<bool, kNumberSetCount> sets{};
  // "none" is a valid word for answers, but here it would give a failure that never happens.
  if (numbers == "none" || !ParseNumberSets(numbers, &sets)) return false;
  // Only the named sets change, so an EIO line for private followed by an EPERM line for standard
  // keeps both errors.
  for (std::size_t set = 0; set < kNumberSetCount; ++set)
    if (sets[set]) config->phyRequestError[set] = number;
  return true;
}

bool ParseFailure(std::istringstream& words, Config* config) {
  std::string what, target, error;
  words >> what;
  if (what == "phy-address") return ParsePhyFailure(words, config);
  if (what != "register") return false;
  words >> target >> error;
  int number = 0;
  // A missing word leaves error empty, which is refused here.
  if (!ParseErrno(error, &number)) return false;
  if (target == "all") {
    // This also replaces errors given earlier for single registers; an exception has to come after
    // the "all" line.
    config->readError.fill(number);
    return true;
  }
  long location = 0;
  if (!ParseNumber(target, 0, kRegisterCount - 1, &location)) return false;
  config->readError[static_cast<size_t>(location)] = number;
  return true;
}

bool ParseLine(const std::string& line, Config* config) {
  std::istringstream words(line);
  std::string key, a, b;
  if (!(words >> key) || key[0] == '#') return true;
  long n = 0, m = 0;
  bool state = false;
  // Taken before the next word is read, since ParseFailure reads its own words from the stream.
  if (key == "fail") return ParseFailure(words, config);
  words >> a;
  if (key == "interface") {
    config->interface = a;
    return !a.empty();
  }
  if (key == "log") {
    config->logPath = a;
    return !a.empty();
  }
  if (key == "state") {
    config->statePath = a;
    return !a.empty();
  }
  if (key == "answers") return ParseNumberSets(a, &config->answers);
  if (key == "private-commands") return ParsePrivateCommands(a, &config->privateCommands);
  if (key == "phy-address") {
    if (!ParseNumber(a, 0, 0xFFFF, &n)) return false;
    config->reportedAddress = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "phy-at") {
    if (!ParseNumber(a, 0, kAddressCount - 1, &n)) return false;
    config->busAddress = static_cast<int>(n);
    return true;
  }
  if (key == "register") {
    words >> b;
    if (!ParseNumber(a, 0, kRegisterCount - 1, &n) || !ParseNumber(b, 0, 0xFFFF, &m)) return false;
    config->phy.Reset(static_cast<int>(n), static_cast<uint16_t>(m));
    return true;
  }
  // A wrong word after link, jabber or remote-fault matches no later key either and ends at the
  // final return false.
  if (key == "link" && ParseSwitch(a, "up", "down", &state)) {
    config->phy.SetLink(state);
    return true;
  }
  if (key == "jabber" && ParseSwitch(a, "on", "off", &state)) {
    config->phy.SetJabber(state);
    return true;
  }
  if (key == "remote-fault" && ParseSwitch(a, "on", "off", &state)) {
    config->phy.SetRemoteFault(state);
    return true;
  }
  return false;
}

}  // namespace

bool LoadConfig(const char* path, Config* config, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!ParseLine(line, config)) {
      *error = std::string(path) + ":" + std::to_string(number) + ": cannot use \"" + line + "\"";
      return false;
    }
  }
  // These checks wait for the whole file, so the interface may be named on any line, and
  // private-commands overrides answers whichever comes first.
  if (config->interface.empty()) {
    *error = std::string(path) + ": no interface named";
    return false;
  }
  // A driver whose private numbers are commands of its own has no MII requests under them.
  if (config->privateCommands != PrivateCommands::kNone) config->answers[kPrivateNumbers] = false;
  // Without a phy-at line the PHY sits at the low bits of the reported address: 0x21 gives bus
  // address 1.
  if (config->busAddress < 0) config->busAddress = config->reportedAddress & (kAddressCount - 1);
  return true;
}

}  // namespace miiemu
