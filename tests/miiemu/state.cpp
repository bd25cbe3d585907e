#include "state.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace miiemu {
namespace {

// One line a setting, in this order:
//   registers 0x1140 0x786d ...   the 32 registers as after reset, in hex
//   link 1  link-failed 0  jabber 0  jabber-seen 0  remote-fault 0  remote-fault-seen 0
// (each of these six on a line of its own: the condition now, and whether it is latched).
struct Flag {
  const char* name;
  bool PhyState::*member;
};
constexpr Flag kFlags[] = {
    {"link", &PhyState::link},
    {"link-failed", &PhyState::linkFailed},
    {"jabber", &PhyState::jabber},
    {"jabber-seen", &PhyState::jabberSeen},
    {"remote-fault", &PhyState::remoteFault},
    {"remote-fault-seen", &PhyState::remoteFaultSeen},
};

bool ReadRegisters(std::istream& in, PhyState* state) {
  std::string key;
  if (!(in >> key) || key != "registers") return false;
  for (uint16_t& value : state->registers) {
    unsigned long number = 0;
    if (!(in >> std::hex >> number) || number > 0xFFFF) return false;
    value = static_cast<uint16_t>(number);
  }
  return true;
}

bool ReadFlag(std::istream& in, const Flag& flag, PhyState* state) {
  std::string key;
  int value = -1;
  if (!(in >> key >> std::dec >> value) || key != flag.name || (value != 0 && value != 1))
    return false;
  state->*flag.member = value == 1;
  return true;
}

}  // namespace

StateFile LoadPhyState(const std::string& path, PhyState* state, std::string* error) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing) && !missing) return StateFile::kAbsent;
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return StateFile::kBroken;
  }
  PhyState read;
  bool good = ReadRegisters(in, &read);
  for (const Flag& flag : kFlags)
    good = good && ReadFlag(in, flag, &read);
  std::string extra;
  if (!good || in >> extra) {
    *error = path + ": not a PHY state this emulator wrote";
    return StateFile::kBroken;
  }
  *state = read;
  return StateFile::kLoaded;
}

bool SavePhyState(const std::string& path, const PhyState& state) {
  std::ostringstream text;
  text << "registers" << std::hex;
  for (uint16_t value : state.registers)
    text << " 0x" << value;
  text << "\n" << std::dec;
  for (const Flag& flag : kFlags)
    text << flag.name << " " << (state.*flag.member ? 1 : 0) << "\n";
  // A new file renamed over the old one: a run that is cut short leaves the old state whole.
  std::string partial = path + ".new";
  {
    std::ofstream out(partial, std::ios::trunc);
    if (!(out << text.str()) || !out.flush()) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace miiemu
