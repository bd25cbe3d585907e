// What the test sets up for the emulated driver, read from the file named by MIIEMU_CONFIG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "phy.h"

namespace miiemu {

// The two sets of numbers a driver may take the MII requests under: the device-private ones
// (0x89F0 PHY address, 0x89F1 register read) and the standard ones (0x8947, 0x8948).
enum NumberSet : std::size_t { kPrivateNumbers, kStandardNumbers, kNumberSetCount };

// What the device-private numbers are to a driver that does not take MII requests under them
// but has commands of its own there.
enum class PrivateCommands {
  kNone,     // none: the kernel refuses the numbers, unless the driver answers MII under them
  kEnslave,  // a bond's: 0x89F0 enslaves (0x89F1 releases) the interface named at byte 16
  kPointer,  // a bridge's or a tunnel's: each reads a pointer to its arguments at byte 16
};

struct Config {
  std::string interface;  // the one name the emulated driver answers for
  std::array<bool, kNumberSetCount> answers{true, false};  // the numbers the driver takes
  PrivateCommands privateCommands = PrivateCommands::kNone;
  uint16_t reportedAddress = 1;  // the PHY address the PHY request answers
  int busAddress = -1;           // where the PHY sits; -1: the reported address
  std::array<int, kNumberSetCount> phyRequestError{};  // errno per number set, 0: no failure
  std::array<int, kRegisterCount> readError{};         // errno per register read, 0: it succeeds
  std::string logPath;    // every request the program makes is appended here
  std::string statePath;  // where the PHY is kept between runs; empty: it is not kept
  Phy phy;                // the PHY, with the history the file gives it
};

// Reads the file; on failure returns false with a message naming the line.
bool LoadConfig(const char* path, Config* config, std::string* error);

}  // namespace miiemu
